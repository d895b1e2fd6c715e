list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp ${CMAKE_CURRENT_LIST_DIR}/runtime.h
    ${CMAKE_CURRENT_LIST_DIR}/exitcodes.h
    ${CMAKE_CURRENT_LIST_DIR}/digest.cpp ${CMAKE_CURRENT_LIST_DIR}/digest.h
    ${CMAKE_CURRENT_LIST_DIR}/permissiontext.cpp ${CMAKE_CURRENT_LIST_DIR}/permissiontext.h
    ${CMAKE_CURRENT_LIST_DIR}/scramble.cpp ${CMAKE_CURRENT_LIST_DIR}/scramble.h
)
