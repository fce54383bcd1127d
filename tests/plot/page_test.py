"""The interactive page and the SVG labels as a person meets them: loaded in
headless Chromium through Selenium from a file URL with the network off.

    page_test.py PCOA_PLOT SCREENSHOT_DIR

Exits 77 (a skip) when Selenium, Chromium or its driver is missing.
"""
import json
import math
import os
import random
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pcoa_support import TempRoot, run_program  # noqa: E402

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(77)

PLOT = sys.argv[1] if len(sys.argv) > 1 else "pcoa-plot"
CHROMIUM = os.environ.get("PCOA_CHROMIUM") or shutil.which("chromium")
DRIVER = os.environ.get("PCOA_CHROMEDRIVER") or shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("skipped: chromium or chromedriver is not installed")
    sys.exit(77)
# Every folder of the run, the browser's profiles included, lies in one.
ROOT = TempRoot("pcoa-page-")
SHOTS = sys.argv[2] if len(sys.argv) > 2 else ROOT.folder("screenshots")

HABITATS = ["dune", "marsh", "meadow", "wood"]


def write_ordination(folder, n, axes=4, seed=7):
    """A labelled coordinates table and a metadata table of n objects; the
    ids include markup that must not end the page's script."""
    rng = random.Random(seed)
    ids = ["s%d" % (i + 1) for i in range(n)]
    ids[0] = "</script><b>x"
    coords = [[rng.gauss(0, 1.0 / (j + 1)) for j in range(axes)] for _ in range(n)]
    with open(os.path.join(folder, "coordinates.tsv"), "w") as f:
        f.write("id\t" + "\t".join("PC%d" % (j + 1) for j in range(axes)) + "\n")
        for i in range(n):
            f.write(ids[i] + "\t" + "\t".join(repr(v) for v in coords[i]) + "\n")
    meta = []
    with open(os.path.join(folder, "metadata.tsv"), "w") as f:
        f.write("sample-id\thabitat\tdepth\tplot\n#q2:types\tcategorical\tnumeric\tcategorical\n")
        for i in range(n):
            row = (HABITATS[i % 4], "" if i == 3 else "%.1f" % (i * 0.5), "P%d" % (i % 3))
            meta.append(row)
            f.write(ids[i] + "\t" + "\t".join(row) + "\n")
    return ids, coords, meta


def plot(folder, *args):
    r = run_program([PLOT, *args], cwd=folder)
    if r.returncode != 0:
        raise AssertionError("pcoa-plot %s: status %d: %s" % (args, r.returncode, r.stderr))
    return r


def browser():
    o = webdriver.ChromeOptions()
    o.binary_location = CHROMIUM
    for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--window-size=1100,800", "--user-data-dir=" + ROOT.folder()):
        o.add_argument(a)
    # Chromium refuses to start as root with its sandbox on.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    d = webdriver.Chrome(service=Service(DRIVER), options=o)
    d.set_network_conditions(offline=True, latency=0, download_throughput=0, upload_throughput=0)
    return d


def fit(xs, ys):
    """Least squares y = a + b x; the slope and the largest residual."""
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
    a = my - b * mx
    return b, max(abs(y - a - b * x) for x, y in zip(xs, ys))


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = ROOT.folder()
        cls.ids, cls.coords, cls.meta = write_ordination(cls.folder, 50)
        plot(cls.folder, "coordinates.tsv", "--metadata", "metadata.tsv", "--colour-by", "habitat",
             "-o", "page.html")
        cls.url = "file://" + os.path.join(cls.folder, "page.html")
        cls.d = browser()
        cls.d.get_log("performance")  # what the browser did before the page
        cls.d.get(cls.url)
        cls.d.find_element(By.CSS_SELECTOR, "body[data-ready=true]")

    @classmethod
    def tearDownClass(cls):
        cls.d.quit()

    def positions(self):
        return self.d.execute_script(
            "return Array.from(document.querySelectorAll('#points circle')).map("
            "c => [c.getAttribute('data-id'), +c.getAttribute('cx'), +c.getAttribute('cy')])")

    def legend(self):
        return [e.text for e in self.d.find_elements(By.CSS_SELECTOR, "#legend .level")]

    def test_1_loads_offline_without_an_error_or_a_request(self):
        errors = [e for e in self.d.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
        self.assertEqual(errors, [])
        urls = []
        for entry in self.d.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        # The browser's own pages (chrome://) are no network request.
        self.assertEqual({u for u in urls if not u.startswith("chrome://")}, {self.url})
        self.assertEqual(len(self.positions()), 50)
        self.assertEqual(self.d.title, "Principal coordinates of coordinates.tsv: 50 objects, 4 axes")
        # The markup in an id is text, not an element.
        self.assertEqual(self.d.find_elements(By.CSS_SELECTOR, "body b"), [])

    def test_2_hover_shows_the_id_and_the_metadata_row(self):
        for i in (0, 3, 17):
            point = self.d.find_element(By.CSS_SELECTOR, "#points circle[data-index='%d']" % i)
            ActionChains(self.d).move_to_element(point).perform()
            tip = self.d.find_element(By.ID, "tooltip")
            self.assertTrue(tip.is_displayed())
            lines = tip.text.splitlines()
            self.assertEqual(lines[0], self.ids[i])
            habitat, depth, plot_name = self.meta[i]
            self.assertIn("habitat " + habitat, lines)
            self.assertIn("depth " + (depth if depth else "(missing)"), lines)
            self.assertIn("plot " + plot_name, lines)
            ActionChains(self.d).move_by_offset(0, 300).perform()

    def test_3_other_axes_move_the_points_to_their_coordinates(self):
        Select(self.d.find_element(By.ID, "axis-y")).select_by_value("3")
        by_id = {i: (x, y) for i, x, y in self.positions()}
        xs = [by_id[i][0] for i in self.ids]
        ys = [by_id[i][1] for i in self.ids]
        bx, rx = fit([c[0] for c in self.coords], xs)
        by, ry = fit([c[2] for c in self.coords], ys)
        self.assertLess(rx, 0.02)
        self.assertLess(ry, 0.02)
        self.assertAlmostEqual(-by / bx, 1.0, places=4)  # equal scales, up is up
        # Axis 2 would not fit them.
        self.assertGreater(fit([c[1] for c in self.coords], ys)[1], 5.0)
        titles = self.d.find_element(By.CSS_SELECTOR, "#guides .y-title").text
        self.assertTrue(titles.startswith("Axis 3 ("), titles)
        Select(self.d.find_element(By.ID, "axis-y")).select_by_value("2")

    def test_4_colouring_by_another_column_changes_the_legend(self):
        self.assertEqual(self.legend(), HABITATS)
        Select(self.d.find_element(By.ID, "colour-by")).select_by_value("plot")
        self.assertEqual(self.legend(), ["P0", "P1", "P2"])
        fills = {self.meta[int(c.get_attribute("data-index"))][2]: c.get_attribute("fill")
                 for c in self.d.find_elements(By.CSS_SELECTOR, "#points circle")}
        self.assertEqual(len(set(fills.values())), 3)
        Select(self.d.find_element(By.ID, "colour-by")).select_by_value("depth")
        self.assertEqual(len(self.d.find_elements(By.CSS_SELECTOR, "#legend .colour-bar rect")), 32)
        ticks = [t.text for t in self.d.find_elements(By.CSS_SELECTOR, "#legend .colour-tick")]
        self.assertEqual(ticks[0], "24.5")  # the deepest, at the top
        self.assertEqual(ticks[-1], "0")
        self.assertEqual(self.legend(), ["(missing)"])
        Select(self.d.find_element(By.ID, "colour-by")).select_by_value("habitat")

    def test_5_zoom_pan_and_turn(self):
        before = {i: (x, y) for i, x, y in self.positions()}
        plot_area = self.d.find_element(By.ID, "plot")
        ActionChains(self.d).drag_and_drop_by_offset(plot_area, 40, 0).perform()
        after = {i: (x, y) for i, x, y in self.positions()}
        moved = [after[i][0] - before[i][0] for i in self.ids]
        self.assertTrue(all(abs(m - moved[0]) < 0.02 for m in moved) and abs(moved[0]) > 20, moved[:3])
        self.d.execute_script(
            "document.getElementById('plot').dispatchEvent(new WheelEvent('wheel', "
            "{deltaY: -400, clientX: 300, clientY: 300, bubbles: true, cancelable: true}))")
        zoomed = {i: (x, y) for i, x, y in self.positions()}
        spread = lambda p: max(v[0] for v in p.values()) - min(v[0] for v in p.values())
        self.assertGreater(spread(zoomed), 1.5 * spread(after))
        # Three axes: dragging turns the cloud, so points move by different amounts.
        Select(self.d.find_element(By.ID, "axis-z")).select_by_value("3")
        self.assertEqual(len(self.d.find_elements(By.CSS_SELECTOR, "#guides .axis-3d")), 3)
        start = {i: (x, y) for i, x, y in self.positions()}
        ActionChains(self.d).drag_and_drop_by_offset(plot_area, 60, 30).perform()
        turned = {i: (x, y) for i, x, y in self.positions()}
        shifts = [turned[i][0] - start[i][0] for i in self.ids]
        self.assertGreater(max(shifts) - min(shifts), 5.0)
        self.d.save_screenshot(os.path.join(SHOTS, "page-50-3d.png"))
        Select(self.d.find_element(By.ID, "axis-z")).select_by_value("0")
        self.d.find_element(By.ID, "reset").click()
        self.assertEqual([e for e in self.d.get_log("browser") if e["level"] == "SEVERE"], [])

    def test_6_screenshots(self):
        self.d.save_screenshot(os.path.join(SHOTS, "page-50.png"))
        folder = ROOT.folder()
        write_ordination(folder, 2000, axes=30, seed=3)
        plot(folder, "coordinates.tsv", "--metadata", "metadata.tsv", "--colour-by", "depth",
             "-o", "page.html")
        self.d.get("file://" + os.path.join(folder, "page.html"))
        self.d.find_element(By.CSS_SELECTOR, "body[data-ready=true]")
        self.assertEqual(len(self.positions()), 2000)
        self.assertEqual(len(self.d.find_elements(By.CSS_SELECTOR, "#scree .bar")), 21)
        self.d.save_screenshot(os.path.join(SHOTS, "page-2000.png"))
        self.assertEqual([e for e in self.d.get_log("browser") if e["level"] == "SEVERE"], [])
        self.d.get(self.url)
        self.d.find_element(By.CSS_SELECTOR, "body[data-ready=true]")


class Labels(unittest.TestCase):
    """The SVG's labels, measured by the browser's own text layout."""

    def test_no_label_overlaps_a_label_or_a_point_or_leaves_the_frame(self):
        d = browser()
        try:
            for n in (10, 50, 500, 2000):
                folder = ROOT.folder()
                write_ordination(folder, n, axes=2, seed=n)
                plot(folder, "coordinates.tsv", "-o", "p.svg")
                d.get("file://" + os.path.join(folder, "p.svg"))
                found = d.execute_script("""
                  const box = (e) => { const b = e.getBBox(); return [b.x, b.y, b.x + b.width, b.y + b.height]; };
                  const scatter = document.getElementById('scatter');
                  return { frame: box(scatter.querySelector('rect.frame')),
                           labels: Array.from(scatter.querySelectorAll('text.label')).map(box),
                           points: Array.from(scatter.querySelectorAll('g.object circle')).map(box) };""")
                labels, points, f = found["labels"], found["points"], found["frame"]
                self.assertEqual(len(points), n)
                self.assertGreater(len(labels), 0 if n > 10 else 9)
                over = lambda a, b: a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
                for k, a in enumerate(labels):
                    self.assertTrue(f[0] <= a[0] and a[2] <= f[2] and f[1] <= a[1] and a[3] <= f[3],
                                    (n, a, f))
                    self.assertFalse(any(over(a, b) for b in labels[k + 1:]), (n, a))
                    self.assertFalse(any(over(a, p) for p in points), (n, a))
                if n in (50, 2000):
                    d.save_screenshot(os.path.join(SHOTS, "svg-%d.png" % n))
        finally:
            d.quit()


class Biplot(unittest.TestCase):
    def test_the_page_draws_the_strongest_variable_along_its_axis(self):
        # Axis 1 spreads the objects by "driver"; its fitted direction is
        # axis 1 and its r2 the largest; "other" leans on axis 2, weaker; the
        # factor "side" has two centroids.  The fit covers axes 1 and 2.
        folder = ROOT.folder()
        with open(os.path.join(folder, "coordinates.tsv"), "w") as f:
            f.write("id\tPC1\tPC2\tPC3\n")
            for i in range(20):
                f.write("o%d\t%r\t%r\t%r\n" % (i, (i - 9.5) / 5, math.sin(i) / 3, math.cos(i) / 9))
        with open(os.path.join(folder, "fit.tsv"), "w") as f:
            f.write("variable\tkind\tlevel\tPC1\tPC2\tr2\tp\n"
                    "other\tvector\t\t0.6\t0.8\t0.3\t0.05\n"
                    "driver\tvector\t\t-1\t0\t0.98\t0.001\n"
                    "side\tfactor\ta\t-1.2\t0.1\t0.4\t0.01\n"
                    "side\tfactor\tb\t1.2\t-0.1\t0.4\t0.01\n")
        plot(folder, "coordinates.tsv", "--biplot", "-o", "b.html")
        d = browser()
        try:
            d.get("file://" + os.path.join(folder, "b.html"))
            d.find_element(By.CSS_SELECTOR, "body[data-ready=true]")
            arrows = lambda: d.execute_script(
                "return Array.from(document.querySelectorAll('#biplot g.arrow')).map(g => {"
                " const l = g.querySelector('line'); return [g.getAttribute('data-variable'),"
                " +l.getAttribute('x1'), +l.getAttribute('y1'), +l.getAttribute('x2'),"
                " +l.getAttribute('y2')]; })")
            drawn = arrows()
            self.assertEqual(sorted(a[0] for a in drawn), ["driver", "other"])
            length = lambda a: math.hypot(a[3] - a[1], a[4] - a[2])
            longest = max(drawn, key=length)
            self.assertEqual(longest[0], "driver")
            # Pointing left, along axis 1.
            self.assertLess((longest[3] - longest[1]) / length(longest), -0.999)
            # Three quarters of the way from the origin to the left side.
            frame = d.execute_script(
                "const b = document.querySelector('#guides rect.frame'); return [+b.getAttribute('x'),"
                " +b.getAttribute('width')];")
            self.assertAlmostEqual((longest[1] - longest[3]) / (longest[1] - frame[0]), 0.75, 4)
            labels = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#biplot text")]
            self.assertEqual(sorted(labels), ["driver", "other", "side=a", "side=b"])
            self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#biplot path.centroid")), 2)
            d.save_screenshot(os.path.join(SHOTS, "biplot.png"))
            # Axis 3 is not in the fit: no arrows, and the hint says why.
            Select(d.find_element(By.ID, "axis-y")).select_by_value("3")
            self.assertEqual(arrows(), [])
            self.assertIn("axes 1 to 2 only", d.find_element(By.ID, "hint").text)
            errors = [e for e in d.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
            self.assertEqual(errors, [])
        finally:
            d.quit()


if __name__ == "__main__":
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    ROOT.finish(failed=not result.wasSuccessful())
    sys.exit(0 if result.wasSuccessful() else 1)
