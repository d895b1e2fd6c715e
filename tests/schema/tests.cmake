orvento_add_test(test_schema_engine ${CMAKE_CURRENT_LIST_DIR}/test_schema_engine.cpp ${CMAKE_CURRENT_LIST_DIR}/schemahelpers.h)
orvento_add_test(test_schema_triggers ${CMAKE_CURRENT_LIST_DIR}/test_schema_triggers.cpp ${CMAKE_CURRENT_LIST_DIR}/schemahelpers.h)
orvento_add_test(test_schema_faults ${CMAKE_CURRENT_LIST_DIR}/test_schema_faults.cpp ${CMAKE_CURRENT_LIST_DIR}/schemahelpers.h)
add_dependencies(test_schema_faults orvento)
