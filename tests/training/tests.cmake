orvento_add_test(test_trainings ${CMAKE_CURRENT_LIST_DIR}/test_trainings.cpp ${CMAKE_CURRENT_LIST_DIR}/trainingdb.h)
target_link_libraries(test_trainings PRIVATE orvento_servicedb)
orvento_add_test(test_training_editors ${CMAKE_CURRENT_LIST_DIR}/test_training_editors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trainingdb.h)
target_link_libraries(test_training_editors PRIVATE orvento_servicedb)
orvento_add_test(test_trainingget ${CMAKE_CURRENT_LIST_DIR}/test_trainingget.cpp ${CMAKE_CURRENT_LIST_DIR}/trainingdb.h)
target_link_libraries(test_trainingget PRIVATE orvento_servicedb)
orvento_add_test(test_address_fulldisk ${CMAKE_CURRENT_LIST_DIR}/test_address_fulldisk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trainingdb.h)
target_link_libraries(test_address_fulldisk PRIVATE orvento_servicedb)
orvento_add_test(test_schedule_clashes ${CMAKE_CURRENT_LIST_DIR}/test_schedule_clashes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trainingdb.h)
target_link_libraries(test_schedule_clashes PRIVATE orvento_servicedb)
orvento_add_test(test_calendar ${CMAKE_CURRENT_LIST_DIR}/test_calendar.cpp ${CMAKE_CURRENT_LIST_DIR}/trainingdb.h)
target_link_libraries(test_calendar PRIVATE orvento_servicedb orvento_smtpserver)
orvento_add_test(test_attendance ${CMAKE_CURRENT_LIST_DIR}/test_attendance.cpp ${CMAKE_CURRENT_LIST_DIR}/trainingdb.h)
target_link_libraries(test_attendance PRIVATE orvento_servicedb)
