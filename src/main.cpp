// pcoa: principal coordinate analysis of a distance matrix, answered as a
// dialogue on the console.
#include "run/driver.hpp"
#include "textio/ending.hpp"

int main() {
  pcoa::start_run();
  pcoa::run_dialogue();
  pcoa::normal_end();
}
