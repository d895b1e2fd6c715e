orvento_add_test(test_admincli ${CMAKE_CURRENT_LIST_DIR}/test_admincli.cpp ${CMAKE_CURRENT_LIST_DIR}/admintestdata.h)
orvento_add_test(test_configuration ${CMAKE_CURRENT_LIST_DIR}/test_configuration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/admintestdata.h)
orvento_add_test(test_db_create ${CMAKE_CURRENT_LIST_DIR}/test_db_create.cpp ${CMAKE_SOURCE_DIR}/tests/schema/schemahelpers.h)
# The command-line tests run the program itself.
add_dependencies(test_admincli orvento)
orvento_add_test(test_restore ${CMAKE_CURRENT_LIST_DIR}/test_restore.cpp ${CMAKE_CURRENT_LIST_DIR}/admintestdata.h)
add_dependencies(test_restore orvento)
