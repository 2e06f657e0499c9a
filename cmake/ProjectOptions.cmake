# Warnings and sanitizers shared by every target of the project.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(GAME_WERROR)
  target_compile_options(project_options INTERFACE -Werror)
endif()
if(GAME_SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
else()
  # Release builds are hardened as Debian hardens its packages: checked libc calls
  # (_FORTIFY_SOURCE, which needs optimisation), a stack protector, and a relocation table
  # that is bound at start and then made read-only.
  set(release_build "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  target_compile_options(project_options INTERFACE
    "$<${release_build}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
  target_link_options(project_options INTERFACE "$<${release_build}:LINKER:-z,relro,-z,now>")
endif()

# One static library per source folder, from the sources listed in the folder's
# CMakeLists.txt. Its headers are reached as "<folder>/<name>.h" through an include folder
# of its own, which holds nothing but a link to this one source folder: a library sees the
# headers of the libraries it links and no others, so an include that runs up the layers
# does not compile.
function(game_library name)
  add_library(${name} STATIC ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PRIVATE project_options)
endfunction()
