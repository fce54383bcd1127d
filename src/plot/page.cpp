/*
 * Builds the interactive page as one HTML string. The figures, names and starting view are first
 * gathered in a single JSON object, which is then written into a data element ahead of the page's
 * own script. Text reaches the page by two routes with different escaping: xml_text for the
 * heading in the markup, script_json for whatever stands in the data element.
 */
#include "plot/page.hpp"

#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "plot/svg.hpp"
#include "shared/biplot.hpp"

namespace pcoa::plot {

namespace {

// JSON that can stand inside a script element: '<', '>' and '&' (which
// occur only inside strings) written as escapes, so no "</script>" or
// "<!--" in a label ends or changes the element.
std::string script_json(const nlohmann::json& data) {
  // Invalid UTF-8 in a label is replaced rather than making dump throw. Other characters stay as
  // UTF-8, which the page declares as its charset.
  const std::string raw = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
  return out;
}

// JSON has no way to write NaN or an infinity, so such a number becomes null.
nlohmann::json number_or_null(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

}  // namespace

std::string render_page(const Coordinates& c, const AxisShares& s, const PageView& view,
                        const Metadata* metadata, const std::vector<std::size_t>& rows) {
  // A reader finds these values by key, so a key renamed here must be renamed in whatever reads
  // the data.
  nlohmann::json data;
  data["title"] = view.heading;
  data["ids"] = view.ids;
  data["axes"] = c.axes;
  // One flat array, as Coordinates holds it; a reader needs "axes" to find where an object's
  // values lie.
  data["coords"] = c.values;
  data["shares"] = s.share;
  data["cumulative"] = s.cumulative;
  data["brokenStick"] = s.broken_stick;
  data["screeAxes"] = SCREE_AXES;
  data["palette"] = nlohmann::json::array();
  for (const char* colour : GROUP_COLOURS) data["palette"].push_back(colour);
  data["missing"] = MISSING_COLOUR;
  data["gradient"] = nlohmann::json::array();
  for (const auto& stop : GRADIENT) data["gradient"].push_back({stop[0], stop[1], stop[2]});
  // Made an array before it is filled, so that a page without metadata holds an empty list and not
  // null.
  data["columns"] = nlohmann::json::array();
  if (metadata != nullptr) {
    for (const MetadataColumn& column : metadata->columns) {
      // Numeric columns hold numbers for the colour scale and the text as
      // written for the reader.
      nlohmann::json values = nlohmann::json::array(), text = nlohmann::json::array();
      // Going through rows puts the values in the order of the objects: with rows 2, 0 the first
      // object takes its value from table row 2. Each row must lie within the column.
      for (std::size_t r : rows) {
        // An empty cell becomes null in both kinds of column, which keeps a missing value apart
        // from text.
        if (column.text[r].empty()) {
          values.push_back(nullptr);
        } else if (column.numeric) {
          values.push_back(number_or_null(column.value[r]));
        } else {
          values.push_back(column.text[r]);
        }
        text.push_back(column.text[r]);
      }
      nlohmann::json entry = {
          {"name", column.name}, {"numeric", column.numeric}, {"values", values}};
      // Other columns already carry their text as the values.
      if (column.numeric) entry["text"] = text;
      data["columns"].push_back(entry);
    }
  }
  // Without a biplot the key is absent altogether. The variables all go in, with the count to draw
  // beside them.
  if (view.biplot != nullptr) {
    nlohmann::json variables = nlohmann::json::array();
    for (const BiplotTable::Variable& v : view.biplot->variables) {
      variables.push_back({{"name", v.name},
                           {"factor", v.factor},
                           {"r2", number_or_null(v.r2)},
                           {"levels", v.levels},
                           {"x", v.x}});
    }
    data["biplot"] = {{"fitted", view.biplot->fitted},
                      {"axes", view.biplot->axes},
                      {"count", view.biplot_count},
                      {"fill", ARROW_FILL},
                      {"variables", variables}};
  }
  data["view"] = {
      {"x", view.axis_x}, {"y", view.axis_y}, {"z", view.axis_z}, {"colour", view.colour_by}};

  std::string page;
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The policy starts from nothing allowed and lets in inline script, inline style and data:
  // images; a file or address added to the page would be blocked.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // An empty icon given as a data: address keeps the browser from asking for a default icon.
  page += "<link rel=\"icon\" href=\"data:,\">\n";
  page += "<title>" + xml_text(view.heading) + "</title>\n<style>\n";
  // Goes in unescaped, as a style element's text is not decoded; it must not hold the element's
  // own closing tag. The same holds for the script below.
  page += PAGE_STYLE;
  page += "</style>\n</head>\n<body>\n<h1>" + xml_text(view.heading) + "</h1>\n";
  page +=
      "<div id=\"controls\">\n"
      "<label>Across <select id=\"axis-x\"></select></label>\n"
      "<label>Up <select id=\"axis-y\"></select></label>\n"
      "<label>Depth <select id=\"axis-z\"></select></label>\n"
      "<label>Colour by <select id=\"colour-by\"></select></label>\n"
      "<button id=\"reset\" type=\"button\">Reset view</button>\n"
      "<span id=\"hint\"></span>\n</div>\n"
      "<div id=\"panels\">\n<svg id=\"plot\" xmlns=\"http://www.w3.org/2000/svg\"></svg>\n"
      "<div id=\"side\">\n<div id=\"legend\"></div>\n"
      "<svg id=\"scree\" xmlns=\"http://www.w3.org/2000/svg\"></svg>\n</div>\n</div>\n"
      "<div id=\"tooltip\"></div>\n";
  // The type keeps the browser from running the data. It stands before the script, as do the
  // controls and panels, so that they exist when the script runs.
  page += "<script type=\"application/json\" id=\"pcoa-data\">" + script_json(data) + "</script>\n";
  page += "<script>\n";
  page += PAGE_SCRIPT;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace pcoa::plot
