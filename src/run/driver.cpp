#include "run/driver.hpp"

namespace pcoa {

void run_dialogue() {}

}  // namespace pcoa
