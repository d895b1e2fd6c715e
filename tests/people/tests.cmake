orvento_add_test(test_person_editor ${CMAKE_CURRENT_LIST_DIR}/test_person_editor.cpp ${CMAKE_CURRENT_LIST_DIR}/peopledb.h)
target_link_libraries(test_person_editor PRIVATE orvento_servicedb)
orvento_add_test(test_people_lists ${CMAKE_CURRENT_LIST_DIR}/test_people_lists.cpp ${CMAKE_CURRENT_LIST_DIR}/peopledb.h)
target_link_libraries(test_people_lists PRIVATE orvento_servicedb)
