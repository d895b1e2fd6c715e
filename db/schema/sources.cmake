list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/schemadefs.cpp ${CMAKE_CURRENT_LIST_DIR}/schemadefs.h
    ${CMAKE_CURRENT_LIST_DIR}/schematables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/schemaextensions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/schemaengine.cpp ${CMAKE_CURRENT_LIST_DIR}/schemaengine.h
    ${CMAKE_CURRENT_LIST_DIR}/schemacli.cpp ${CMAKE_CURRENT_LIST_DIR}/schemacli.h
)
