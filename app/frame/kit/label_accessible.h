// The label accessible of the toolkit, made to answer like every other
// widget accessible once its label is gone.
#pragma once

namespace talvero {

// Once per process, after the toolkit is up and before labels are shown to
// the accessibility bus.
void repairLabelAccessibleStates();

}  // namespace talvero
