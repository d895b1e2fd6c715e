orvento_add_test(test_layers ${CMAKE_CURRENT_LIST_DIR}/test_layers.cpp)
# The link check reads the symbols of every object of the program.
set(ORVENTO_OBJECT_LIST ${CMAKE_BINARY_DIR}/layer-objects.txt)
file(GENERATE OUTPUT ${ORVENTO_OBJECT_LIST} CONTENT
    "$<JOIN:$<TARGET_OBJECTS:orvento_core>;$<TARGET_OBJECTS:orvento_gui>;$<TARGET_OBJECTS:orvento>,\n>\n")
add_dependencies(test_layers orvento)
target_compile_definitions(test_layers PRIVATE ORVENTO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVENTO_BINARY_DIR="${CMAKE_BINARY_DIR}" ORVENTO_OBJECT_LIST="${ORVENTO_OBJECT_LIST}")
orvento_add_test(test_timer ${CMAKE_CURRENT_LIST_DIR}/test_timer.cpp)
orvento_add_test(test_safefile ${CMAKE_CURRENT_LIST_DIR}/test_safefile.cpp)
