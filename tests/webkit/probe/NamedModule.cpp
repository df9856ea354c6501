// A library stamped as the build's engine modules are, which answers its name (first
// or second): the module check's test loads one after checking the other's path.
extern "C" const char* kvnModuleName() { return KVN_MODULE_NAME; }
