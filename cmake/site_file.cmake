# A settings file that the build writes for the user once and never overwrites afterwards.
#   tavix_site_file(<target> <template> <site file>)
# adds <target>, which writes <site file> from <template> when it is missing. A site file that
# still holds the template it was written from follows a changed template; one that the user
# edited is kept, and the changed template is put beside it as <site file>.new (said once).
# <site file>.template records the template the site file was last written from.
set(TAVIX_SITE_FILE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_site_file.cmake)
function(tavix_site_file target template site)
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -D TEMPLATE=${template} -D SITE=${site}
            -P ${TAVIX_SITE_FILE_SCRIPT}
    VERBATIM)
endfunction()
