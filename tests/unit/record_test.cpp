// The analysis every front end but the console runs, against a stored
// record in full precision (hexadecimal floats): eigenvalues of each pass,
// coordinates, the constants, the shares, the broken stick and the complex
// flag with its imaginary part, for a handful of cases.  Each value must
// come out bit for bit, so that a change in the last digit of any step
// fails.  tests/record/make_record.py checks every recorded value against
// an independent computation before it writes the record, and explains the
// tolerances it holds them to.
//
// With PCOA_RECORD_OUT=FILE in the environment the test writes what the
// analysis gives for the record's inputs to FILE instead (for the script).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "shared/analysis.hpp"

namespace {

std::string record_path() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../record/record.txt";
}

struct Case {
  std::string name;
  std::string method;
  bool raw = false;
  int n = 0;
  int p = 0;
  int transform = 0;
  int coefficient = 0;
  std::vector<double> input;  // row by row
  std::map<std::string, std::vector<double>> expected;
  std::vector<std::string> order;  // of the expected keys, as recorded
};

std::vector<Case> read_record(const std::string& path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "case") {
      cases.emplace_back();
      words >> cases.back().name;
      continue;
    }
    Case& c = cases.back();
    if (word == "method") {
      words >> c.method;
    } else if (word == "matrix") {
      words >> c.n;
      c.p = c.n;
    } else if (word == "raw") {
      c.raw = true;
      words >> c.n >> c.p >> c.transform >> c.coefficient;
    } else if (word == "input") {
      std::string v;
      while (words >> v) c.input.push_back(std::strtod(v.c_str(), nullptr));
    } else {
      std::vector<double>& values = c.expected[word];
      if (values.empty()) c.order.push_back(word);
      std::string v;
      while (words >> v) values.push_back(std::strtod(v.c_str(), nullptr));
    }
  }
  return cases;
}

// What the analysis gives for a case's input, under the record's keys.
std::map<std::string, std::vector<double>> analyse(const Case& c) {
  pcoa::Workspace ws(c.n, c.p);
  if (c.raw) {
    for (int i = 1; i <= c.n; ++i) {
      for (int k = 1; k <= c.p; ++k) ws.alpha(i, k) = c.input[(i - 1) * c.p + (k - 1)];
    }
    EXPECT_FALSE(
        pcoa::transform(ws.alpha, c.n, c.p, static_cast<pcoa::Transform>(c.transform)).failed());
    EXPECT_FALSE(pcoa::distance(ws.alpha, ws.d, ws.colsum, ws.rowsum, c.n, c.p,
                                static_cast<pcoa::Coefficient>(c.coefficient))
                     .failed());
  } else {
    for (int i = 1; i <= c.n; ++i) {
      for (int j = 1; j <= c.n; ++j) ws.d(i, j) = c.input[(i - 1) * c.n + (j - 1)];
    }
  }
  const pcoa::Method method = c.method == "lingoes"    ? pcoa::Method::lingoes
                              : c.method == "cailliez" ? pcoa::Method::cailliez
                                                       : pcoa::Method::none;
  pcoa::Observer quiet;
  const pcoa::Outcome o = pcoa::analyse_distances(ws, c.n, method, false, quiet);
  const pcoa::Analysis& a = o.analysis;
  std::map<std::string, std::vector<double>> got;
  got["status"] = {static_cast<double>(a.status)};
  got["passes"] = {static_cast<double>(a.passes)};
  got["axes"] = {static_cast<double>(a.axes)};
  got["lambda"] = {a.lambda};
  got["c2"] = {a.c2};
  got["complex"] = {a.complex ? 1.0 : 0.0};
  got["imaginary"] = {a.imaginary};
  for (int i = 1; i <= c.n; ++i) got["eigenvalues"].push_back(ws.eigval(i));
  if (a.passes == 2) {
    for (int i = 1; i <= c.n; ++i) got["first"].push_back(ws.first_eigval(i));
  }
  got["proportion"] = o.figures.proportion;
  got["cumulative"] = o.figures.cumulative;
  got["broken_stick"] = o.figures.broken_stick;
  for (int i = 1; i <= c.n; ++i) {
    std::vector<double>& row = got["row" + std::to_string(i)];
    for (int j = 1; j <= a.axes; ++j) row.push_back(ws.alpha(i, j));
  }
  return got;
}

std::string hex(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", v);
  return buffer;
}

TEST(Record, EveryValueBitForBit) {
  const std::vector<Case> cases = read_record(record_path());
  ASSERT_GE(cases.size(), 7u) << record_path();
  if (const char* out_path = std::getenv("PCOA_RECORD_OUT")) {
    std::ofstream out(out_path);
    for (const Case& c : cases) {
      out << "case " << c.name << "\n";
      for (const auto& [key, values] : analyse(c)) {
        out << key;
        for (double v : values) out << " " << hex(v);
        out << "\n";
      }
    }
    return;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = analyse(c);
    ASSERT_FALSE(c.order.empty());
    for (const std::string& key : c.order) {
      SCOPED_TRACE(key);
      auto it = got.find(key);
      ASSERT_NE(it, got.end());
      const std::vector<double>& want = c.expected.at(key);
      ASSERT_EQ(it->second.size(), want.size());
      for (std::size_t k = 0; k < want.size(); ++k) {
        // Bit for bit: 0.0 and -0.0 differ too.
        EXPECT_EQ(hex(it->second[k]), hex(want[k])) << "value " << k + 1;
      }
    }
  }
}

}  // namespace
