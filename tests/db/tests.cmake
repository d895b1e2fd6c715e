orvento_add_test(test_db ${CMAKE_CURRENT_LIST_DIR}/test_db.cpp)
orvento_add_test(test_listreconnect ${CMAKE_CURRENT_LIST_DIR}/test_listreconnect.cpp)
