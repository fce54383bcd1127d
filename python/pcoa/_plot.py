"""The picture of a result: the objects on two axes, coloured and shaped by
the columns of a metadata table, each group's spread, labels that overlap
nothing, and the scree plot; the options and the drawing are pcoa-plot's."""

import math

import numpy as np

from . import _core

# Marks of the groups of shape_by, in the order pcoa-plot uses.
_MARKERS = ["o", "s", "^", "D", "v", "*", "h", "P"]
_SCREE_AXES = 20
_DPI = 100


def _levels(values):
    """The distinct present values, as numbers when all are numbers."""
    present = sorted({str(v) for v in values if not _missing(v)})
    try:
        return sorted(present, key=float)
    except ValueError:
        return present


def _missing(v):
    return v is None or (isinstance(v, float) and math.isnan(v))


def _metadata_rows(metadata, ids):
    """The metadata's rows in the objects' order; a ValueError names the
    objects without one."""
    import pandas as pd

    if not isinstance(metadata, pd.DataFrame):
        raise TypeError("metadata is a pandas DataFrame indexed by the objects' ids")
    # QIIME 2's types line, when the file was read with its header as the
    # columns and its ids as the index: numeric columns become numbers,
    # categorical ones stay text.
    index = metadata.index.astype(str)
    types = metadata[index.str.lower() == "#q2:types"]
    table = metadata[~index.str.startswith("#")].copy()
    for name in table.columns:
        declared = str(types[name].iloc[0]).lower() if len(types) else ""
        if declared == "numeric":
            table[name] = pd.to_numeric(table[name], errors="raise")
        elif declared == "categorical":
            table[name] = table[name].map(lambda v: v if _missing(v) else str(v))
    keys = [str(i) for i in ids]
    table.index = table.index.astype(str)
    absent = [k for k in keys if k not in table.index]
    if absent:
        listed = ", ".join(repr(a) for a in absent[:10])
        more = f" and {len(absent) - 10} more" if len(absent) > 10 else ""
        raise ValueError(f"metadata has no row for {len(absent)} "
                         f"object{'s' if len(absent) > 1 else ''}: {listed}{more}")
    if table.index.has_duplicates:
        raise ValueError("metadata has ids that come twice: "
                         + ", ".join(repr(d) for d in table.index[table.index.duplicated()][:10]))
    return table.loc[keys]


def _column(rows, name, option):
    if name not in rows.columns:
        raise ValueError(f"{option}: metadata has no column {name!r}; its columns: "
                         + ", ".join(map(str, rows.columns)))
    return rows[name]


def _is_numeric(column):
    from pandas.api import types

    return types.is_numeric_dtype(column) and not types.is_bool_dtype(column)


def _scree(ax, result, axes):
    """Shares of the first 20 axes and one bar for the rest, the cumulative
    share and the broken stick."""
    share = list(result.proportion_explained[:axes])
    cumulative = list(result.cumulative_proportion[:axes])
    stick = list(result.broken_stick[:axes])
    rest = axes > _SCREE_AXES + 1
    if rest:
        share = share[:_SCREE_AXES] + [sum(share[_SCREE_AXES:])]
        cumulative = cumulative[:_SCREE_AXES] + [cumulative[-1]]
        stick = stick[:_SCREE_AXES] + [sum(stick[_SCREE_AXES:])]
    x = np.arange(1, len(share) + 1)
    colours = ["#8fb3d9"] * len(share)
    if rest:
        colours[-1] = "#c9d7e6"
    ax.bar(x, share, width=0.7, color=colours, label="Share of each axis")
    # The lines join the axes shown one by one; the rest, a sum over many
    # axes, has its marker alone.
    joined = len(x) - 1 if rest else len(x)
    for values, colour, style, name in ((cumulative, "#b03a2e", "-", "Cumulative share"),
                                        (stick, "#2e7d32", "--", "Broken stick")):
        ax.plot(x[:joined], values[:joined], color=colour, linestyle=style, marker="o",
                markersize=3, label=name)
        if rest:
            ax.plot(x[-1:], values[-1:], color=colour, marker="o", markersize=3)
    ax.set_ylim(0, 1)
    ax.yaxis.set_major_formatter(lambda v, _: f"{100 * v:.0f} %")
    ticks = [k for k in x if k == 1 or k % max(1, math.ceil(len(x) / 10)) == 0]
    names = [str(k) for k in ticks]
    if rest:
        ticks.append(x[-1])
        names.append(f"{_SCREE_AXES + 1}\u2013{axes}")
    ax.set_xticks(ticks, names)
    ax.set_xlabel("Axis")
    ax.set_ylabel("Share of variation (%)")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=3, frameon=False, fontsize=8)


_ARROW_COLOUR = "#9b1d42"
_CENTROID_COLOUR = "#4a2377"


def _biplot(frame, ax_i, ax_j, count):
    """The count strongest variables of a frame of r.fit() (by r2) or of
    r.project() (its biplot scores, by their length on the axes drawn): the
    arrows [(name, x, y)] and the factors' centroids [(label, x, y)]."""
    import pandas as pd

    if not isinstance(frame, pd.DataFrame):
        raise TypeError("biplot_from is the DataFrame of r.fit(metadata) or r.project(table)")
    wanted = [f"PC{ax_i}", f"PC{ax_j}"]
    for column in wanted:
        if column not in frame.columns:
            axes = [c for c in frame.columns if str(c).startswith("PC")]
            raise ValueError(f"biplot_from holds the axes {', '.join(map(str, axes))}, not "
                             f"{column}; fit more axes (r.fit(..., axes=K)) or draw others")
    arrows, centroids, strength, variables = [], [], [], []
    if {"variable", "kind", "level", "r2"} <= set(frame.columns):
        for name in dict.fromkeys(frame["variable"]):
            rows = frame[frame["variable"] == name]
            variables.append((name, rows))
            strength.append(float(rows["r2"].iloc[0]))
    elif isinstance(frame.index, pd.MultiIndex) and "biplot" in frame.index.get_level_values(1):
        scores = frame.xs("biplot", level=1)
        for name, row in scores.iterrows():
            variables.append((name, row))
            strength.append(math.hypot(float(row[wanted[0]]), float(row[wanted[1]])))
    else:
        raise ValueError("biplot_from is the DataFrame of r.fit(metadata) or r.project(table)")
    for k in _core.strongest(strength, int(count)):
        name, rows = variables[k]
        if isinstance(rows, pd.Series):
            arrows.append((str(name), float(rows[wanted[0]]), float(rows[wanted[1]])))
        elif rows["kind"].iloc[0] == "factor":
            for _, row in rows.iterrows():
                centroids.append((f"{name}={row['level']}", float(row[wanted[0]]),
                                  float(row[wanted[1]])))
        else:
            root = math.sqrt(strength[k])
            row = rows.iloc[0]
            arrows.append((str(name), root * float(row[wanted[0]]), root * float(row[wanted[1]])))
    return arrows, centroids


def plot(result, axes=(1, 2), *, metadata=None, colour_by=None, shape_by=None, ellipses=False,
         hulls=False, labels="auto", title=None, width=None, height=None, color_by=None,
         biplot=None, biplot_from=None):
    """Draws a result as pcoa-plot draws it; returns a matplotlib Figure.

    biplot=K (or True for 10) with biplot_from=r.fit(metadata) or
    r.project(table) draws the K strongest variables as pcoa-plot --biplot
    does: arrows scaled to reach three quarters of the way to the plot's
    nearest side, factors' centroids as labelled crosses."""
    from matplotlib.colors import LinearSegmentedColormap, Normalize, to_rgba
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D
    from matplotlib.patches import Ellipse, Polygon

    if color_by is not None:
        if colour_by is not None:
            raise TypeError("give colour_by or color_by, not both")
        colour_by = color_by
    coords = np.asarray(result.coordinates, dtype=float)
    n, k = coords.shape if coords.ndim == 2 else (coords.shape[0], 1)
    if k < 2:
        raise ValueError("the result has one axis: there is no scatter of two axes to draw")
    ax_i, ax_j = (int(a) for a in axes)
    for a in (ax_i, ax_j):
        if not 1 <= a <= k:
            raise ValueError(f"axis {a} is out of range: the result has {k} axes")
    if ax_i == ax_j:
        raise ValueError(f"axes needs two different axes, not {ax_i} twice")
    if (colour_by is not None or shape_by is not None) and metadata is None:
        raise ValueError("colour_by and shape_by name columns of metadata: give metadata too")
    if (ellipses or hulls) and colour_by is None and shape_by is None:
        raise ValueError("ellipses and hulls draw the spread of groups: name them with "
                         "colour_by or shape_by")
    if isinstance(labels, str) and labels not in ("auto", "all", "none"):
        raise ValueError(f'labels is "auto", "all", "none" or a list of labels, not {labels!r}')

    if biplot is not None and biplot is not False and biplot_from is None:
        raise ValueError("biplot draws the variables of biplot_from: give "
                         "biplot_from=r.fit(metadata) or r.project(table)")
    count = 0
    if biplot_from is not None:
        count = _core.BIPLOT_COUNT if biplot is None or biplot is True else biplot
        if isinstance(count, bool) or not isinstance(count, (int, np.integer)) or count < 1:
            raise ValueError(f"biplot is the number of variables to draw, from 1 up, not {biplot!r}")
    arrows, centroids = _biplot(biplot_from, ax_i, ax_j, count) if count else ([], [])

    ids = list(result.ids) if result.ids is not None else [str(i) for i in range(n)]
    texts = [str(t) for t in labels] if not isinstance(labels, str) else [str(i) for i in ids]
    if len(texts) != n:
        raise ValueError(f"{len(texts)} labels for {n} objects")
    rows = _metadata_rows(metadata, ids) if metadata is not None else None

    x, y = coords[:, ax_i - 1], coords[:, ax_j - 1]
    fill = ["#1f4e79"] * n
    groups = None  # (column name, levels, level of each object or -1)
    shade = None
    legend_items = []
    palette = list(_core.GROUP_COLOURS)
    cmap = LinearSegmentedColormap.from_list(
        "pcoa", [tuple(c / 255 for c in stop) for stop in _core.GRADIENT])
    if colour_by is not None:
        column = _column(rows, colour_by, "colour_by")
        if _is_numeric(column):
            values = column.to_numpy(dtype=float)
            present = values[~np.isnan(values)]
            lo, hi = (present.min(), present.max()) if present.size else (0.0, 1.0)
            shade = (colour_by, Normalize(lo, hi if hi > lo else lo + 1))
            fill = [_core.MISSING_COLOUR if math.isnan(v) else cmap(shade[1](v)) for v in values]
        else:
            levels = _levels(column)
            level = [-1 if _missing(v) else levels.index(str(v)) for v in column]
            fill = [_core.MISSING_COLOUR if g < 0 else palette[g % len(palette)] for g in level]
            groups = (colour_by, levels, level)
            legend_items.append((colour_by, [(palette[g % len(palette)], "o", name)
                                             for g, name in enumerate(levels)]))
    marks = ["o"] * n
    if shape_by is not None:
        column = _column(rows, shape_by, "shape_by")
        levels = _levels(column)
        level = [-1 if _missing(v) else levels.index(str(v)) for v in column]
        marks = ["o" if g < 0 else _MARKERS[g % len(_MARKERS)] for g in level]
        legend_items.append((shape_by, [("#555555", _MARKERS[g % len(_MARKERS)], name)
                                        for g, name in enumerate(levels)]))
        if groups is None:
            groups = (shape_by, levels, level)
    if (ellipses or hulls) and groups is None:
        raise ValueError(f"{colour_by!r} is numeric: give the groups of the ellipses and hulls "
                         "with shape_by")

    # The canvas: pcoa-plot's panels, a legend between them when there is one.
    legend_width = 180 if legend_items or shade else 0
    width = int(width or 1000 + legend_width)
    height = int(height or 540)
    fig = Figure(figsize=(width / _DPI, height / _DPI), dpi=_DPI)
    side = min(height - 140, (width - 210 - legend_width) * 0.5)
    scatter = fig.add_axes([80 / width, (height - 60 - side) / height, side / width, side / height])
    scree_left = 80 + side + legend_width + 100
    scree = fig.add_axes([scree_left / width, (height - 60 - side) / height,
                          (width - 30 - scree_left) / width, side / height])
    fig.suptitle(title if title is not None else
                 f"Principal coordinates: {n} object{'s' if n != 1 else ''}, {k} axes",
                 fontsize=12)

    # The window: centred on the points and their ellipses, origin
    # included, the same scale across and up.
    spread = []
    if groups is not None:
        _, levels, level = groups
        level = np.asarray(level)
        for g, name in enumerate(levels):
            members = np.column_stack([x[level == g], y[level == g]])
            colour = palette[g % len(palette)] if groups[0] == colour_by else "#555555"
            spread.append((name, members, colour))
    lo = [min(0.0, x.min()), min(0.0, y.min())]
    hi = [max(0.0, x.max()), max(0.0, y.max())]
    shapes = []
    for name, members, colour in spread:
        if hulls and len(members) >= 3:
            corners = _core.convex_hull(members)
            if len(corners) >= 3:
                shapes.append(Polygon(corners, closed=True, facecolor=to_rgba(colour, 0.08),
                                      edgecolor=colour, linestyle="--", linewidth=1.2))
        if ellipses and len(members) >= 2:
            e = _core.dispersion_ellipse(members, 0.95)
            (cx, cy), ((cxx, _), (_, cyy)) = e["centre"], e["covariance"]
            hx, hy = e["scale"] * math.sqrt(cxx), e["scale"] * math.sqrt(cyy)
            lo = [min(lo[0], cx - hx), min(lo[1], cy - hy)]
            hi = [max(hi[0], cx + hx), max(hi[1], cy + hy)]
            patch = Ellipse((cx, cy), 2 * e["major"], 2 * e["minor"],
                            angle=math.degrees(e["angle"]), facecolor=to_rgba(colour, 0.10),
                            edgecolor=colour, linewidth=1.5)
            patch.set_gid("ellipse " + str(name))
            shapes.append(patch)
    for _, cx, cy in centroids:
        lo = [min(lo[0], cx), min(lo[1], cy)]
        hi = [max(hi[0], cx), max(hi[1], cy)]
    for patch in shapes:
        scatter.add_patch(patch)
    span = max(hi[0] - lo[0], hi[1] - lo[1]) or 1.0
    centre = [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2]
    scatter.set_xlim(centre[0] - 0.55 * span, centre[0] + 0.55 * span)
    scatter.set_ylim(centre[1] - 0.55 * span, centre[1] + 0.55 * span)
    scatter.set_aspect("equal", adjustable="box")
    scatter.axhline(0, color="#999999", linestyle=(0, (4, 3)), linewidth=0.8)
    scatter.axvline(0, color="#999999", linestyle=(0, (4, 3)), linewidth=0.8)
    share = result.proportion_explained
    scatter.set_xlabel(f"Axis {ax_i} ({100 * share[ax_i - 1]:.1f} %)")
    scatter.set_ylabel(f"Axis {ax_j} ({100 * share[ax_j - 1]:.1f} %)")
    for mark in dict.fromkeys(marks):
        chosen = [i for i in range(n) if marks[i] == mark]
        scatter.scatter(x[chosen], y[chosen], s=30, c=[fill[i] for i in chosen], marker=mark,
                        edgecolors="#222222", linewidths=0.5, zorder=3)

    # The biplot: arrows from the origin, multiplied to fill the window, and
    # the centroids as crosses.
    x_lim, y_lim = scatter.get_xlim(), scatter.get_ylim()
    tips = np.zeros((0, 2))
    if arrows:
        ends = np.array([[a[1], a[2]] for a in arrows])
        tips = ends * _core.arrow_multiplier(ends, x_lim[0], x_lim[1], y_lim[0], y_lim[1])
        for (x_end, y_end) in tips:
            scatter.annotate("", xy=(x_end, y_end), xytext=(0, 0), zorder=5,
                             arrowprops=dict(arrowstyle="-|>", color=_ARROW_COLOUR, lw=1.4,
                                             shrinkA=0, shrinkB=0))
    if centroids:
        scatter.scatter([c[1] for c in centroids], [c[2] for c in centroids], s=40, marker="x",
                        c=_CENTROID_COLOUR, linewidths=2, zorder=5)

    # Labels: placed in the figure's pixels, y down, where they overlap
    # nothing (or wherever they crowd least, for "all"); the biplot's first,
    # always, beyond their marks.
    left_out = 0
    marks = np.vstack([tips, np.array([[c[1], c[2]] for c in centroids]).reshape(-1, 2)])
    names = [a[0] for a in arrows] + [c[0] for c in centroids]
    if labels != "none" or len(marks):
        scatter.apply_aspect()
        to_pixels = scatter.transData.transform(np.vstack([np.column_stack([x, y]), marks]))
        pixels = np.column_stack([to_pixels[:, 0], height - to_pixels[:, 1]])
        origin = scatter.transData.transform((0.0, 0.0))
        away = np.column_stack([to_pixels[:, 0] - origin[0], origin[1] - to_pixels[:, 1]])
        norms = np.hypot(away[:, 0], away[:, 1])
        away = np.where(norms[:, None] > 0, away / np.where(norms > 0, norms, 1)[:, None],
                        np.array([0.0, -1.0]))
        away[:n] = 0.0
        box = scatter.bbox
        frame = (box.x0, height - box.y1, box.x1, height - box.y0)
        font_points = 8.0
        everything = (texts if labels != "none" else [""] * n) + names
        placed = _core.place_labels(pixels, everything, frame, font_points * _DPI / 72,
                                    2.9, labels != "all", away)
        to_data = scatter.transData.inverted()
        for i, anchor in enumerate(placed):
            if anchor is None:
                left_out += i < n and labels != "none"
                continue
            px, py = to_data.transform((anchor[0], height - anchor[1]))
            colour = ("black" if i < n else
                      _ARROW_COLOUR if i < n + len(arrows) else _CENTROID_COLOUR)
            scatter.text(px, py, everything[i], fontsize=font_points, ha="left", va="baseline",
                         zorder=4 if i < n else 6, clip_on=True, color=colour,
                         gid=None if i < n else "biplot " + everything[i])
    fig.pcoa_labels_left_out = left_out

    # The legend of colours and shapes, or the colour bar.
    handles = []
    for heading, entries in legend_items:
        handles.append(Line2D([], [], linestyle="", label=heading))
        for colour, mark, name in entries:
            handles.append(Line2D([], [], linestyle="", marker=mark, markersize=6,
                                  markerfacecolor=colour, markeredgecolor="#222222", label=name))
    if handles:
        fig.legend(handles=handles, loc="upper left", frameon=False, fontsize=8,
                   bbox_to_anchor=((80 + side + 20) / width, 1 - 55 / height))
    if shade is not None:
        from matplotlib.cm import ScalarMappable

        # Below the legend of shapes, when there is one.
        bottom = height - 60 - side + (20 if handles else side * 0.5)
        bar = fig.add_axes([(80 + side + 25) / width, bottom / height, 14 / width,
                            side * 0.4 / height])
        fig.colorbar(ScalarMappable(norm=shade[1], cmap=cmap), cax=bar)
        bar.set_title(shade[0], fontsize=9, loc="left")
    _scree(scree, result, int(result.axes))
    return fig


def svg(result):
    """The default picture of a result as an SVG document, or None when
    matplotlib is missing."""
    try:
        import io

        fig = plot(result)
    except (ImportError, ValueError):
        return None
    out = io.StringIO()
    fig.savefig(out, format="svg")
    return out.getvalue()
