orvento_add_test(test_payments ${CMAKE_CURRENT_LIST_DIR}/test_payments.cpp ${CMAKE_CURRENT_LIST_DIR}/paymentsdb.h)
target_link_libraries(test_payments PRIVATE orvento_servicedb)
