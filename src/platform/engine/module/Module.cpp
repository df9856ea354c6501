// The engine module: the web engine and the window (their archives, whole), with
// kvnEngineTable() as its entry point.
