# The services that speak to the host: the window-manager gateway, the display cache
# and the display and window records they read from the host's maps.
add_library(quorvel_services STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../models/display_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../models/host_map.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../models/window_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../models/window_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/coordinate_service.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cursor_watch_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_channel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_manager_service.cpp)
target_link_libraries(quorvel_services
    PUBLIC quorvel_model quorvel_channels quorvel_host_contract quorvel_cursorwatch Qt6::Core
           QCoro6::Core)
quorvel_target_defaults(quorvel_services)
