// The engine's modules: each is its archive, whole (the window module: display/; the web
// module: webkit/), with its entry point (kvnWindowTable, kvnWebTable).
