# Applies the project's warnings, defines and sanitizer flags to one target.
function(kl_apply_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KL_FUZZ)
    # Coverage hooks for libFuzzer in every project library, so the fuzzer
    # steers by the project's branches; only the fuzz targets link its main.
    # Undefined behaviour stops the run, so the fuzzer keeps the input.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_FOREACH
    KL_PROGRAM_VERSION="${PROJECT_VERSION}")
endfunction()

# Sources of one folder tree; CONFIGURE_DEPENDS lets a new file join the
# build without touching any CMakeLists.
function(kl_glob_sources out)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${ARGN})
  set(${out} ${files} PARENT_SCOPE)
endfunction()
