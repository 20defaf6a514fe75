# The channel tests, shared by the Linux suite and the Windows suite under Wine.
set(quorvel_channel_test_sources
    ${CMAKE_CURRENT_LIST_DIR}/codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_channel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/messenger_pair_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/method_channel_test.cpp
)
set(quorvel_channel_test_include_dir ${CMAKE_CURRENT_LIST_DIR})
