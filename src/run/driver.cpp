/*
 * Runs the whole analysis as one question-and-answer session on the console. The answers choose
 * where results go, whether a square matrix or raw data is read, and which correction is applied.
 * Both kinds of input end as distances in the matrix d, which the analysis then takes through the
 * shared workspace, leaving its coordinates in alpha for an optional file. The order of the
 * questions is fixed, because each count must be known and checked before its table is read.
 */
#include "run/driver.hpp"

#include "core/capacity.hpp"
#include "core/workspace.hpp"
#include "data/distance.hpp"
#include "data/similarity.hpp"
#include "data/transform.hpp"
#include "ordination/analysis.hpp"
#include "run/codes.hpp"
#include "run/coordinates.hpp"
#include "run/input.hpp"
#include "run/listing.hpp"
#include "textio/ending.hpp"
#include "textio/reader.hpp"
#include "textio/writer.hpp"

namespace pcoa {

namespace {

constexpr int CON = UNIT_CONSOLE_OUT;
constexpr int KEY = UNIT_CONSOLE_IN;
// All storage of a run, fixed in size at the capacity and set up before the
// dialogue, with the capacity as leading dimension.  The matrices start on a
// cache line, so that the eigen-solvers' strips of eight rows are one line
// per column.
alignas(64) std::byte storage[Workspace::bytes(MAX_OBJECTS, MAX_OBJECTS, MAX_OBJECTS)];

void say(std::string_view text) { list_write(CON, {text}); }

// Results question; returns the results stream.
int ask_results(FileName& fname, int& answer) {
  say("Do you wish to print results");
  say("   (0) On screen");
  say("   (1) In a file");
  answer = read_integer(KEY, answer);
  // Zero and negative answers both choose the console; any positive one, such as 2, leads to a
  // file.
  if (answer <= 0) return CON;
  empty_line(CON);
  say("Name of output file?");
  read_name(KEY, fname);
  open_new(UNIT_RESULTS, fname);
  inquire_name(UNIT_RESULTS, fname);
  list_write(CON, {"Results will be written to file ", fname});
  empty_line(CON);
  return UNIT_RESULTS;
}

// The size of the answer picks the input, 1 for a square matrix and 2 for raw data, and a minus
// sign adds the intermediate matrices. So -2 means raw data with printing, while 0 or 3 repeats
// the question.
int ask_kind() {
  int kind = 0;
  do {
    list_write(CON, {"Do you have a file with (1) a square Distance or Similarity ", "matrix, or"});
    say("                        (2) raw data    ?");
    say("(Type -1 or -2 to get intermediate matrices printed.)");
    kind = read_integer(KEY, kind);
  } while (kind < -2 || kind > 2 || kind == 0);
  return kind;
}

// Keeps a count within 1 to MAX_OBJECTS, the capacity the storage is built for, and ends the run
// otherwise. Variables are held to the same limit as objects, since the workspace is given
// MAX_OBJECTS for all its dimensions.
int ask_count(int current, std::string_view too_many, std::string_view too_few) {
  current = read_integer(KEY, current);
  if (current > MAX_OBJECTS) stop(too_many);
  if (current < 1) stop(too_few);
  return current;
}

constexpr std::string_view NO_OBJECTS = "The number of objects must be at least 1.";
constexpr std::string_view NO_VARIABLES = "The number of variables must be at least 1.";

int ask_transformation(int transf) {
  say("Transform the raw data before computing distances?");
  say("   (0) No transformation");
  say("   (1) y' = sqrt(y),        i.e. y' = y^0.5");
  say("   (2) y' = double sqrt(y), i.e. y' = y^0.25");
  say("   (3) y' = ln(y)");
  say("   (4) y' = ln(y + 1)");
  say("   (5) y' = log10(y)");
  say("   (6) y' = log10(y + 1)");
  // The code goes back unchecked: the caller skips the step below 1, and transformation_of_code
  // settles codes above 6.
  return read_integer(KEY, transf);
}

Coefficient ask_coefficient() {
  int coef = 0;
  for (;;) {
    empty_line(CON);
    say("Options: (1) Bray-Curtis distance");
    say("         (2) sqrt(Bray-Curtis)");
    say("         (3) Chi-square distance");
    say("         (4) Hellinger distance");
    say("         (5) Euclidean distance");
    coef = read_integer(KEY, coef);
    // This range test protects the table lookup in coefficient_of_code, which indexes with the
    // code as it is.
    if (coef >= 1 && coef <= 5) return coefficient_of_code(coef);
    say("Incorrect answer. Try again...");
  }
}

Method ask_method() {
  int method = 0;
  for (;;) {
    say("Correction for negative eigenvalues, if any: ");
    say("1) Method 1 (Lingoes):  d'(i,j) = sqrt(d(i,j)**2 + 2*c1)");
    say("2) Method 2 (Cailliez): d'(i,j) = d(i,j) + c2");
    say("3) No correction: yields coordinates corresponding");
    say("   to positive eigenvalues only");
    method = read_integer(KEY, method);
    // As with the coefficient, only codes that have an entry in the table of method_of_code get
    // through.
    if (method >= 1 && method <= 3) return method_of_code(method);
    say("Incorrect answer. Try again...");
  }
}

// Ends the run with the stop of a value outside a formula's domain, or of
// an analysis that could not finish; nothing when there is none.
void stop_on(const DomainCheck& check) {
  if (check.failed()) stop(stop_text(check.error));
}
void stop_on(Status status) {
  if (status != Status::done) stop(stop_text(status));
}

}  // namespace

void run_dialogue() {
  // The workspace lies over the static storage, and d and alpha are views of its matrices, so what
  // one step writes there the next one reads without its being passed on.
  Workspace ws(MAX_OBJECTS, MAX_OBJECTS, MAX_OBJECTS, storage);
  const MatrixView d = ws.d;
  const MatrixView alpha = ws.alpha;
  FileName fname = blank_name();
  int answer = 0;
  int n = 0;
  int nvar = 0;
  int simil = 0;
  int transf = 0;
  // Only the raw-data branch asks for a coefficient, and only that branch's distance step uses it;
  // the value set here just keeps the variable defined for a square matrix.
  Coefficient coef = Coefficient::bray_curtis;

  say("Principal coordinate analysis");
  say("with correction for negative eigenvalues, if any.");
  {
    const LayoutItem layout[] = {layout_text(" Maximum size of matrix:"), layout_integer(5),
                                 layout_text(" objects and descriptors")};
    const FieldValue limit[] = {MAX_OBJECTS};
    fixed_write(CON, layout, limit);
  }
  empty_line(CON);

  const int results = ask_results(fname, answer);
  const int kind = ask_kind();

  if (kind == 1 || kind == -1) {
    say("Name of input file with square D or S matrix?");
    read_name(KEY, fname);
    open_input(UNIT_SQUARE_MATRIX, fname);
    list_write(CON, {"Input file name (D or S matrix): ", fname});
    empty_line(CON);
    say("How many objects?");
    n = ask_count(n, "Too many objects. Recompile the program.", NO_OBJECTS);
    read_table(UNIT_SQUARE_MATRIX, d, n, n);
    say("Is it a Distance (0) or a Similarity (1) matrix ?");
    simil = read_integer(KEY, simil);
    // Only the answer 1 means similarities; every other number, 2 included, is taken as distances.
    to_distances(d, n, simil == 1);
  } else {
    say("Name of input file with raw data?");
    list_write(CON, {"(in which columns are variables and rows are ", "replicates)"});
    read_name(KEY, fname);
    open_input(UNIT_RAW_DATA, fname);
    list_write(CON, {"Input file name (raw data): ", fname});
    empty_line(CON);
    say("How many objects?");
    n = ask_count(n, "Too many objects: recompile program.", NO_OBJECTS);
    empty_line(CON);
    say("How many variables?");
    nvar = ask_count(nvar, "Too many variables: recompile program", NO_VARIABLES);
    empty_line(CON);
    transf = ask_transformation(transf);
    // The raw table borrows alpha, the matrix that later holds the coordinates. It must therefore
    // be printed, transformed and turned into distances before the analysis runs.
    read_table(UNIT_RAW_DATA, alpha, n, nvar);
    if (kind < 0) titled_matrix(results, "Raw data:", alpha, n, nvar);
    // With a code below 1 the table stays as read, and no transformed table is printed either.
    if (transf >= 1) {
      stop_on(transform(alpha, n, nvar, transformation_of_code(transf)));
      // Under intermediate printing the transformed table is shown on the
      // console, whatever stream the results go to.
      if (kind < 0) titled_matrix(CON, "Transformed data:", alpha, n, nvar);
    }
    coef = ask_coefficient();
  }

  const Method method = ask_method();

  list_write(CON, {UNASSIGNED_LINE});
  // The start time is read after the last question before the computation, and the listing
  // receives it along with the results stream.
  const float t0 = elapsed_seconds(0.0f);
  empty_line(CON);

  // A square matrix is already in d by now, so only raw data need their distances computed, from
  // the n by nvar table in alpha.
  if (kind == 2 || kind == -2) {
    stop_on(distance(alpha, d, ws.colsum, ws.rowsum, n, nvar, coef));
  }
  if (kind < 0) titled_matrix(results, "Original matrix D", d, n, n);

  Listing listing(results, t0);
  const Analysis analysis = analyse(ws, n, Options{method, kind < 0}, listing);
  // The status is tested before the coordinates are offered, so an analysis that could not finish
  // ends the run without writing a coordinates file.
  stop_on(analysis.status);

  list_write(CON, {"Do you wish to save the principal coordinates in a ", "separate file?"});
  say("   (0) No");
  say("   (1) Yes");
  answer = read_integer(KEY, answer);
  // The analysis decides how many axes are written, so this must follow it. The variable answer no
  // longer holds the reply about the results stream from here on.
  if (answer >= 1) save_coordinates(alpha, n, analysis.axes, method, results, fname);

  empty_line(CON);
  say("End of program.");
  // The stream itself is tested, as answer has been reused; only a results file was opened by this
  // run and needs closing, not the console.
  if (results == UNIT_RESULTS) close_unit(UNIT_RESULTS);
}

}  // namespace pcoa
