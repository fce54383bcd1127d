"""The pictures of a result: r.plot() with pcoa-plot's options, its group
ellipses against vegan's ordiellipse on dune, its labels, and the picture a
notebook shows."""
import math
import pathlib
import shutil

import numpy as np
import pandas as pd
import pytest

import pcoa
from conftest import run_program

pytest.importorskip("matplotlib", reason="matplotlib is not installed")
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.patches import Ellipse  # noqa: E402

DATA = pathlib.Path(__file__).parent / "data"
# The fixture of pcoa-plot's ellipse test: dune's Management in QIIME 2's
# form and vegan's ellipses, written by tests/plot/data/dune-ellipses.R.
PLOT_DATA = pathlib.Path(__file__).parents[2] / "tests" / "plot" / "data"


def dune():
    return pcoa.pcoa(pd.read_csv(DATA / "dune_bray.tsv", sep="\t", index_col=0))


def management():
    return pd.read_csv(PLOT_DATA / "dune-management.tsv", sep="\t", index_col=0, dtype={0: str})


def test_ellipses_are_vegans_on_dune():
    r = dune()
    fig = r.plot(metadata=management(), colour_by="Management", ellipses=True)
    vegan = pd.read_csv(PLOT_DATA / "dune-ellipses.tsv", sep="\t", index_col=0)
    theirs = pd.read_csv(PLOT_DATA / "dune-coordinates.tsv", sep="\t", index_col=0)
    theirs.index = theirs.index.astype(str)
    # Each axis' sign as cmdscale chose it.
    ours = r.coordinates.set_axis(r.coordinates.index.astype(str)).loc[theirs.index]
    sign = [np.sign(np.dot(ours[c], theirs[c])) for c in ("PC1", "PC2")]
    # The ellipses can agree with vegan's only as well as the points do with
    # cmdscale's; the ellipse's own arithmetic is held to 1e-10 against
    # vegan on the same points in pcoa-plot's test.
    delta = np.abs(ours[["PC1", "PC2"]].to_numpy() * sign - theirs.to_numpy()).max()
    assert delta < 1e-6
    tol = 1e-10 + 10 * delta
    drawn = {p.get_gid(): p for p in fig.axes[0].patches if isinstance(p, Ellipse)}
    assert sorted(drawn) == ["ellipse " + g for g in vegan.index]
    for group, want in vegan.iterrows():
        e = drawn["ellipse " + group]
        assert e.center[0] * sign[0] == pytest.approx(want.centre_x, abs=tol)
        assert e.center[1] * sign[1] == pytest.approx(want.centre_y, abs=tol)
        assert e.width / 2 == pytest.approx(want.major, abs=tol)
        assert e.height / 2 == pytest.approx(want.minor, abs=tol)
        # The major axis along the covariance's first eigenvector.
        c, s = math.cos(math.radians(e.angle)), math.sin(math.radians(e.angle))
        cov = np.array([[want.cxx, want.cxy], [want.cxy, want.cyy]]) * np.outer(sign, sign)
        assert want.scale * math.sqrt(np.array([c, s]) @ cov @ np.array([c, s])) == \
            pytest.approx(want.major, abs=tol)


def test_labels_overlap_nothing_and_stay_in_the_frame():
    rng = np.random.default_rng(5)
    x = rng.normal(size=(300, 6))
    ids = [f"site-{i}" for i in range(300)]
    d = pd.DataFrame(np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(-1)), index=ids,
                     columns=ids)
    fig = pcoa.pcoa(d).plot()
    renderer = FigureCanvasAgg(fig).get_renderer()
    ax = fig.axes[0]
    boxes = [t.get_window_extent(renderer) for t in ax.texts]
    assert 0 < len(boxes) < 300 and fig.pcoa_labels_left_out == 300 - len(boxes)
    frame = ax.get_window_extent(renderer)
    points = ax.transData.transform(ax.collections[0].get_offsets())
    for k, b in enumerate(boxes):
        assert frame.x0 <= b.x0 and b.x1 <= frame.x1 and frame.y0 <= b.y0 and b.y1 <= frame.y1
        assert not any(b.overlaps(c) for c in boxes[k + 1:])
        inside = (points[:, 0] > b.x0 - 2.5) & (points[:, 0] < b.x1 + 2.5) & \
                 (points[:, 1] > b.y0 - 2.5) & (points[:, 1] < b.y1 + 2.5)
        assert not inside.any()
    assert len(pcoa.pcoa(d).plot(labels="all").axes[0].texts) == 300
    assert len(pcoa.pcoa(d).plot(labels="none").axes[0].texts) == 0


def test_metadata_names_the_objects_without_a_row_and_takes_extra_rows():
    r = dune()
    env = management()
    with pytest.raises(ValueError, match=r"metadata has no row for 2 objects: '3', '7'"):
        r.plot(metadata=env.drop(["3", "7"]), colour_by="Management")
    extra = pd.concat([env, pd.DataFrame({"Management": ["XX"]}, index=["99"])])
    fig = r.plot(metadata=extra, colour_by="Management", shape_by="Management", hulls=True)
    assert len(fig.axes[0].patches) == 4  # one hull for each management
    with pytest.raises(ValueError, match="no column 'Use'"):
        r.plot(metadata=env, colour_by="Use")
    with pytest.raises(ValueError, match="give metadata too"):
        r.plot(colour_by="Management")
    with pytest.raises(ValueError, match="is numeric"):
        r.plot(metadata=env, colour_by="A1", ellipses=True)


def test_a_numeric_column_gets_a_colour_bar():
    fig = dune().plot(metadata=management(), color_by="A1", title="dune", width=1200, height=600)
    assert len(fig.axes) == 3  # the scatter, the scree and the colour bar
    assert fig.get_size_inches() * fig.dpi == pytest.approx([1200, 600])
    colours = fig.axes[0].collections[0].get_facecolors()
    assert len({tuple(c) for c in np.round(colours, 4)}) > 5


def test_a_notebook_shows_the_picture(tmp_path):
    text = dune()._repr_svg_()
    assert text.startswith("<?xml") and "<svg" in text
    (tmp_path / "r.svg").write_text(text)
    rsvg = shutil.which("rsvg-convert")
    if rsvg:
        run_program([rsvg, "-o", tmp_path / "r.png", tmp_path / "r.svg"], check=True)
        assert (tmp_path / "r.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_the_biplot_draws_the_strongest_variable_along_its_axis():
    # Axis 1 is made from "driver": Euclidean distances of a table where it
    # spreads the objects far more than w and z; "noise" follows nothing.
    rng = np.random.default_rng(3)
    ids = [f"o{i}" for i in range(30)]
    table = pd.DataFrame({"driver": np.arange(30.0), "w": 2 * rng.random(30),
                          "z": 2 * rng.random(30)}, index=ids)
    r = pcoa.pcoa(pcoa.distances(table, "euclidean"))
    env = pd.DataFrame({"driver": np.arange(30.0) + 0.1 * rng.random(30),
                        "noise": rng.random(30),
                        "side": np.where(table["w"] < 1, "low", "high")}, index=ids)
    sign = 1.0 if r.coordinates.loc["o29", "PC1"] > 0 else -1.0
    for frame in (r.fit(env), r.project(table)):
        fig = r.plot(biplot=2, biplot_from=frame)
        ax = fig.axes[0]
        arrows = [(t.xy, t.xyann) for t in ax.texts if hasattr(t, "xyann")]
        assert len(arrows) >= 1
        lengths = [math.hypot(tip[0] - o[0], tip[1] - o[1]) for tip, o in arrows]
        (tx, ty), _ = arrows[int(np.argmax(lengths))]
        labels = {t.get_gid(): t for t in ax.texts if (t.get_gid() or "").startswith("biplot ")}
        assert "biplot driver" in labels
        assert sign * tx / max(lengths) > 0.99
        # Three quarters of the way from the origin to the nearest side.
        (x0, x1), (y0, y1) = ax.get_xlim(), ax.get_ylim()
        reach = max(max(tip[0] / x1, tip[0] / x0, tip[1] / y1, tip[1] / y0) for tip, _ in arrows)
        assert reach == pytest.approx(0.75, rel=1e-12)
    with pytest.raises(ValueError, match="give biplot_from"):
        r.plot(biplot=3)
    with pytest.raises(ValueError, match="not PC3"):
        r.plot(axes=(1, 3), biplot_from=r.fit(env))
