# Warnings are errors for the project's own code only; Qt's and QCoro's headers come in as
# system headers through their imported targets.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                                           -Wno-missing-field-initializers)
endfunction()
