# Qt WebEngine and WebChannel for the web view; GLOBAL so that the tests,
# benchmarks and the studio program that link kv_web see the targets too.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets WebChannel GLOBAL)
target_link_libraries(${target} PUBLIC Qt6::WebEngineWidgets Qt6::WebChannel)
