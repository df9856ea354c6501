// Compiles the precompiled header the modules and suites reuse.
