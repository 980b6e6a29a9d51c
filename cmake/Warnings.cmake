# Warning flags shared by every target of the project.
add_library(orbnet_warnings INTERFACE)
target_compile_options(orbnet_warnings INTERFACE
  -Wall -Wextra -Wshadow
  $<$<COMPILE_LANGUAGE:C>:-Wpedantic>
  $<$<BOOL:${ORBNET_WERROR}>:-Werror>)
