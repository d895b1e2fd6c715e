orvento_add_test(test_admincli ${CMAKE_CURRENT_LIST_DIR}/test_admincli.cpp ${CMAKE_CURRENT_LIST_DIR}/admintestdata.h)
orvento_add_test(test_configuration ${CMAKE_CURRENT_LIST_DIR}/test_configuration.cpp
    ${CMAKE_CURRENT_LIST_DIR}/admintestdata.h)
orvento_add_test(test_company ${CMAKE_CURRENT_LIST_DIR}/test_company.cpp)
target_link_libraries(test_company PRIVATE orvento_servicedb)
orvento_add_test(test_sqleditor ${CMAKE_CURRENT_LIST_DIR}/test_sqleditor.cpp)
target_link_libraries(test_sqleditor PRIVATE orvento_servicedb)
orvento_add_test(test_db_create ${CMAKE_CURRENT_LIST_DIR}/test_db_create.cpp ${CMAKE_SOURCE_DIR}/tests/schema/schemahelpers.h)
# The command-line tests run the program itself.
add_dependencies(test_admincli orvento)
orvento_add_test(test_users ${CMAKE_CURRENT_LIST_DIR}/test_users.cpp)
target_link_libraries(test_users PRIVATE orvento_servicedb)
orvento_add_test(test_restore ${CMAKE_CURRENT_LIST_DIR}/test_restore.cpp ${CMAKE_CURRENT_LIST_DIR}/admintestdata.h)
add_dependencies(test_restore orvento)
