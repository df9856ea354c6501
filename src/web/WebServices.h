#pragma once
// Puts the web page screen in place: the class registry's "IndexViewController"
// and the routing hook that makes web page screens for the shell.

namespace kvn {

void installWebServices();

}  // namespace kvn
