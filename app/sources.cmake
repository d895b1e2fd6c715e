list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/commandline.cpp ${CMAKE_CURRENT_LIST_DIR}/commandline.h
    ${CMAKE_CURRENT_LIST_DIR}/demodata.cpp ${CMAKE_CURRENT_LIST_DIR}/demodata.h
    ${CMAKE_CURRENT_LIST_DIR}/overduecli.cpp ${CMAKE_CURRENT_LIST_DIR}/overduecli.h
    ${CMAKE_CURRENT_LIST_DIR}/connection.cpp ${CMAKE_CURRENT_LIST_DIR}/connection.h
    ${CMAKE_CURRENT_LIST_DIR}/menu.cpp ${CMAKE_CURRENT_LIST_DIR}/menu.h
    ${CMAKE_CURRENT_LIST_DIR}/termination.cpp ${CMAKE_CURRENT_LIST_DIR}/termination.h
    ${CMAKE_CURRENT_LIST_DIR}/applogin.cpp ${CMAKE_CURRENT_LIST_DIR}/applogin.h
    ${CMAKE_CURRENT_LIST_DIR}/about.cpp ${CMAKE_CURRENT_LIST_DIR}/about.h
    ${CMAKE_CURRENT_LIST_DIR}/download.cpp ${CMAKE_CURRENT_LIST_DIR}/download.h
    ${CMAKE_CURRENT_LIST_DIR}/updater.cpp ${CMAKE_CURRENT_LIST_DIR}/updater.h
    ${CMAKE_CURRENT_LIST_DIR}/upinfo.cpp ${CMAKE_CURRENT_LIST_DIR}/upinfo.h
    ${CMAKE_CURRENT_LIST_DIR}/dashboarddata.cpp ${CMAKE_CURRENT_LIST_DIR}/dashboarddata.h
    ${CMAKE_CURRENT_LIST_DIR}/dashboard.cpp ${CMAKE_CURRENT_LIST_DIR}/dashboard.h
)
# The dashboard's charts.
find_package(Qt6 REQUIRED COMPONENTS Charts)
list(APPEND ORVENTO_GUI_LIBRARIES Qt6::Charts)
