orvento_add_test(test_templatefile ${CMAKE_CURRENT_LIST_DIR}/test_templatefile.cpp ${CMAKE_CURRENT_LIST_DIR}/templatedb.h)
target_link_libraries(test_templatefile PRIVATE orvento_servicedb)
orvento_add_test(test_template_editor ${CMAKE_CURRENT_LIST_DIR}/test_template_editor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/templatedb.h)
target_link_libraries(test_template_editor PRIVATE orvento_servicedb)
orvento_add_test(test_report ${CMAKE_CURRENT_LIST_DIR}/test_report.cpp ${CMAKE_CURRENT_LIST_DIR}/pdftools.h)
orvento_add_test(test_generate ${CMAKE_CURRENT_LIST_DIR}/test_generate.cpp ${CMAKE_CURRENT_LIST_DIR}/pdftools.h)
target_link_libraries(test_generate PRIVATE orvento_servicedb)
orvento_add_test(test_printouts ${CMAKE_CURRENT_LIST_DIR}/test_printouts.cpp ${CMAKE_CURRENT_LIST_DIR}/pdftools.h)
target_link_libraries(test_printouts PRIVATE orvento_servicedb)
orvento_add_test(test_fulldisk_exports ${CMAKE_CURRENT_LIST_DIR}/test_fulldisk_exports.cpp
    ${CMAKE_CURRENT_LIST_DIR}/templatedb.h)
target_link_libraries(test_fulldisk_exports PRIVATE orvento_servicedb)
