# The module `app`: what the host's engine loads from data/ beside the executable,
# with the assets it finds in data/assets/.

# The application folder's own library: the root of the windows (apart from the real
# toolbar and overlays, so that tests can run it over plain widgets) and the theme.
add_library(quorvel_app STATIC multiple_window_app.cpp theme.cpp)
target_link_libraries(quorvel_app
    PUBLIC quorvel_services quorvel_screenroster quorvel_engine_api Qt6::Widgets QCoro6::Core)
quorvel_target_defaults(quorvel_app)

# The entry and the environment that gives the root the real toolbar and overlays.
add_library(app MODULE main.cpp application_environment.cpp)
target_link_libraries(app PRIVATE
    quorvel_app quorvel_drawing quorvel_toolbar
    quorvel_cursorwatch quorvel_screenroster quorvel_keyhook quorvel_engine_api)
quorvel_target_defaults(app)
# The native libraries are loaded at run time from beside the executable, so building
# the module builds them too.
add_dependencies(app cursorwatch screenroster keyhook screengrab)
set_target_properties(app PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${QUORVEL_DATA_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# Only the entry is exported; a symbol missing at link time fails the build, not the start.
target_link_options(app PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)

# The icon font comes from the cache that scripts/setup.sh fills; it is never committed.
if(DEFINED ENV{QUORVEL_CACHE})
    set(quorvel_cache $ENV{QUORVEL_CACHE})
else()
    set(quorvel_cache $ENV{HOME}/.cache/quorvel)
endif()
set(quorvel_icon_font_source ${quorvel_cache}/fonts/FluentSystemIcons-Regular.ttf)
set(quorvel_icon_font ${QUORVEL_DATA_DIR}/assets/fonts/FluentSystemIcons-Regular.ttf)
if(EXISTS ${quorvel_icon_font_source})
    add_custom_command(OUTPUT ${quorvel_icon_font}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_DATA_DIR}/assets/fonts
        COMMAND ${CMAKE_COMMAND} -E copy ${quorvel_icon_font_source} ${quorvel_icon_font}
        DEPENDS ${quorvel_icon_font_source}
        COMMENT "Copying the icon font into the bundle")
    add_custom_target(app_assets ALL DEPENDS ${quorvel_icon_font})
    add_dependencies(app app_assets)
else()
    message(WARNING "The icon font ${quorvel_icon_font_source} is missing (scripts/setup.sh "
                    "fetches it); the bundle is built without it and the toolbar's icons will not show.")
endif()
