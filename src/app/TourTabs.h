#pragma once
// The tour's finger on a tab shell's bar.

namespace kvn {

class TSVRootViewController;

// A tap on the bar's button `index`, so the bar shows that tab as selected; false
// when the shell has no bar or the bar no such button. A tab the bar shows already is
// not tapped while something lies over its button (the first-launch guide).
bool tapTab(TSVRootViewController& shell, int index);

}  // namespace kvn
