// The run: the dialogue, the input, the passes of the analysis and the
// coordinates file, in their fixed order.
#pragma once

namespace pcoa {

// Runs the whole dialogue once, from the title to "End of program.".
void run_dialogue();

}  // namespace pcoa
