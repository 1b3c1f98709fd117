// Preprocessed, never compiled: with the include path of one client library, each folder's
// header must be found exactly when the build expects that folder to be visible (SEES_<folder>
// is 1 for the library's own folder and the folders below it).
#define LAYER_CHECK(header, expected) (__has_include(header) != (expected))

#if LAYER_CHECK("common/session.h", SEES_common)
#error "common: visibility differs from the layer table"
#endif
#if LAYER_CHECK("gridtools/xlsxbook.h", SEES_gridtools)
#error "gridtools: visibility differs from the layer table"
#endif
#if LAYER_CHECK("goods/frWare.h", SEES_goods)
#error "goods: visibility differs from the layer table"
#endif
#if LAYER_CHECK("catalogue/uLCEnt.h", SEES_catalogue)
#error "catalogue: visibility differs from the layer table"
#endif
#if LAYER_CHECK("operations/wareoperrules.h", SEES_operations)
#error "operations: visibility differs from the layer table"
#endif
#if LAYER_CHECK("archive/arcrules.h", SEES_archive)
#error "archive: visibility differs from the layer table"
#endif
#if LAYER_CHECK("costing/invrows.h", SEES_costing)
#error "costing: visibility differs from the layer table"
#endif
#if LAYER_CHECK("counteragents/carules.h", SEES_counteragents)
#error "counteragents: visibility differs from the layer table"
#endif
#if LAYER_CHECK("reports/movgoodsrules.h", SEES_reports)
#error "reports: visibility differs from the layer table"
#endif
#if LAYER_CHECK("app/uDM.h", SEES_app)
#error "app: visibility differs from the layer table"
#endif
