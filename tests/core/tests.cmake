orvento_add_test(test_layers ${CMAKE_CURRENT_LIST_DIR}/test_layers.cpp)
target_compile_definitions(test_layers PRIVATE ORVENTO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
orvento_add_test(test_safefile ${CMAKE_CURRENT_LIST_DIR}/test_safefile.cpp)
