/*
 * Registers one factory for each viewer class with a player set. All five factories come from one
 * template. Each builds its form type on the owner widget, passing its own copy of the services
 * and the request it is asked to serve.
 */
#include "ViewerFactories.h"

#include "AviFrm.h"
#include "FigureSwfFrm.h"
#include "JpegFrm.h"
#include "SwfFrm.h"
#include "ThreeDimFrm.h"

#include <uPlayerSet.h>

namespace velorix {

namespace {

// Form must be constructible from (QWidget *, const ViewerServices &, ViewerRequest &) and
// convertible to PlayerViewer *.
template<typename Form>
class FormFactory : public ViewerFactory
{
public:
    FormFactory(QWidget &owner, const ViewerServices &services)
        : m_owner(owner)
        , m_services(services)
    {
    }

    PlayerViewer *create(ViewerRequest &request) override
    {
        return new Form(&m_owner, m_services, request);
    }

private:
    // The owner is held by reference, so it must outlive the factory. The services are a copy, so
    // later changes to the caller's struct never reach the forms.
    QWidget &m_owner;
    ViewerServices m_services;
};

} // namespace

void registerViewers(TPlayerSet &players, QWidget &owner, const ViewerServices &services)
{
    players.registerViewer(ViewerClass::SwfDocument, std::make_unique<FormFactory<TSwfForm>>(owner, services));
    players.registerViewer(ViewerClass::Figure, std::make_unique<FormFactory<TFigureSwfForm>>(owner, services));
    players.registerViewer(ViewerClass::ThreeD, std::make_unique<FormFactory<TThreeDimForm>>(owner, services));
    players.registerViewer(ViewerClass::Picture, std::make_unique<FormFactory<TJpegForm>>(owner, services));
    players.registerViewer(ViewerClass::Video, std::make_unique<FormFactory<TAviForm>>(owner, services));
}

} // namespace velorix
