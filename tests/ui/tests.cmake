orvento_add_test(test_grid ${CMAKE_CURRENT_LIST_DIR}/test_grid.cpp)
orvento_add_test(test_icons ${CMAKE_CURRENT_LIST_DIR}/test_icons.cpp)
