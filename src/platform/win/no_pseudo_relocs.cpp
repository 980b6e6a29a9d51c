// The C runtime's DLL entry first applies the image's pseudo-relocations:
// fix-ups of data imported without the import declaration, which the
// linker can make where the loader cannot. This DLL has none: it is linked
// with auto-import off (src/CMakeLists.txt), so a data import that would
// need one fails the link instead. The runtime's own relocator is replaced
// by this empty one because its error report brings the C runtime's
// formatted output (vfprintf on stderr) into the DLL for nothing.
extern "C" void _pei386_runtime_relocator() {}
