# Warnings for our own code, and the sanitizer build applied project-wide.
function(lntf_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

if(LNTF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
