#pragma once
// Puts the web page screens in place: the class registry's "IndexViewController",
// "KVNActivityViewController" (the partner tab) and "MyOrderViewController", and
// the routing hook that makes web page screens for the shell, and the gate that
// decides where a page's addresses that leave the web may take the app.

namespace kvn {

void installWebServices();

}  // namespace kvn
