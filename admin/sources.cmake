list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dbadmin.cpp ${CMAKE_CURRENT_LIST_DIR}/dbadmin.h
    ${CMAKE_CURRENT_LIST_DIR}/admincli.cpp ${CMAKE_CURRENT_LIST_DIR}/admincli.h
    ${CMAKE_CURRENT_LIST_DIR}/useraccounts.cpp ${CMAKE_CURRENT_LIST_DIR}/useraccounts.h
)
list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/companypage.cpp ${CMAKE_CURRENT_LIST_DIR}/companypage.h
    ${CMAKE_CURRENT_LIST_DIR}/sql_edytor.cpp ${CMAKE_CURRENT_LIST_DIR}/sql_edytor.h
    ${CMAKE_CURRENT_LIST_DIR}/configuration.cpp ${CMAKE_CURRENT_LIST_DIR}/configuration.h
    ${CMAKE_CURRENT_LIST_DIR}/dbcfgpage.cpp ${CMAKE_CURRENT_LIST_DIR}/dbcfgpage.h
    ${CMAKE_CURRENT_LIST_DIR}/db_create.cpp ${CMAKE_CURRENT_LIST_DIR}/db_create.h
    ${CMAKE_CURRENT_LIST_DIR}/userstab.cpp ${CMAKE_CURRENT_LIST_DIR}/userstab.h
)
