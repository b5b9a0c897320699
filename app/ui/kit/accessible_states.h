// The toolkit's widget accessibles, made to answer "defunct" once their
// widget is gone, as its base accessible does.
#pragma once

namespace talvero {

// Once per process, after the toolkit is up and before widgets are shown to
// the accessibility bus.
void repairAccessibleStates();

}  // namespace talvero
