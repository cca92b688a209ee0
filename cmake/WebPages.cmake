# zentrel_web_pages(<output folder> <page>...): WebPages.h in the folder, with
# each page (<name>.html in core/web) as a constant <NAME>_PAGE_HTML, so the
# program serves them without files beside it. The header changes only when a
# page does.
# The web view's pages: a new page is its file in core/web, its name here and
# its row in the route table (BoardWebView.cpp).
set(ZENTREL_WEB_PAGES board lines results station)

function(zentrel_web_pages out)
  set(pages_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../core/web)
  set(text "// Made by the build from core/web's pages.\n#pragma once\n")
  foreach(page ${ARGN})
    file(READ ${pages_dir}/${page}.html html)
    string(TOUPPER ${page} name)
    string(APPEND text "inline constexpr const char ${name}_PAGE_HTML[] = R\"zentrelpage(${html})zentrelpage\";\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pages_dir}/${page}.html)
  endforeach()
  file(WRITE ${out}/WebPages.h.new "${text}")
  configure_file(${out}/WebPages.h.new ${out}/WebPages.h COPYONLY)
endfunction()
