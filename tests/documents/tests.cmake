orvento_add_test(test_templatefile ${CMAKE_CURRENT_LIST_DIR}/test_templatefile.cpp ${CMAKE_CURRENT_LIST_DIR}/templatedb.h)
target_link_libraries(test_templatefile PRIVATE orvento_servicedb)
orvento_add_test(test_template_editor ${CMAKE_CURRENT_LIST_DIR}/test_template_editor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/templatedb.h)
target_link_libraries(test_template_editor PRIVATE orvento_servicedb)
