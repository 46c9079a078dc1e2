/* Preloaded by scripts/long-checks/leak_check.sh: dlclose does nothing, so the libraries
 * that SDL and Mesa load at run time stay mapped until the process ends. Their
 * global data then still points at the blocks they own, and LeakSanitizer
 * neither reports those blocks nor shows them as leaks of an unknown module. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
