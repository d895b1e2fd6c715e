list(APPEND ORVENTO_GUI_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/edit_payment.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_payment.h
    ${CMAKE_CURRENT_LIST_DIR}/payments.cpp ${CMAKE_CURRENT_LIST_DIR}/payments.h
    ${CMAKE_CURRENT_LIST_DIR}/overdue_payments.cpp ${CMAKE_CURRENT_LIST_DIR}/overdue_payments.h
)
list(APPEND ORVENTO_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/overduereport.cpp ${CMAKE_CURRENT_LIST_DIR}/overduereport.h
)
