/*
 * Implements the capture system on Windows: graphics devices, capture items, frame pools and
 * sinks. Runtime and Direct3D functions are looked up from system libraries at first use,
 * activation factories are fetched once and cached, and createDevices makes the D3D11 device and
 * its runtime wrapper before any session opens. openSession builds a free-threaded frame pool over
 * that device, registers a handler and creates the session; the handler turns each arriving
 * frame's surface into a D3D11 texture, hands it to the listener and closes the frame.
 */
#include "windows_capture_system.h"

#include <dxgi.h>
#include <hstring.h>

#include <atomic>
#include <cwchar>
#include <thread>

#include "media_foundation_sink.h"
#include "nearest_monitor.h"
#include "system_library.h"
#include "wgc_log.h"

namespace framereel {

namespace {

using Microsoft::WRL::ComPtr;

// The runtime's string and activation functions (Windows 8 and later).
struct WindowsRuntime {
    using CreateString = HRESULT(WINAPI*)(const wchar_t*, UINT32, HSTRING*);
    using DeleteString = HRESULT(WINAPI*)(HSTRING);
    using StringBuffer = const wchar_t*(WINAPI*)(HSTRING, UINT32*);
    using GetActivationFactory = HRESULT(WINAPI*)(HSTRING, REFIID, void**);

    // Any of these is null when combase.dll or the function is missing; callers check the ones
    // they use.
    CreateString createString = systemFunction<CreateString>(L"combase.dll", "WindowsCreateString");
    DeleteString deleteString = systemFunction<DeleteString>(L"combase.dll", "WindowsDeleteString");
    StringBuffer stringBuffer =
        systemFunction<StringBuffer>(L"combase.dll", "WindowsGetStringRawBuffer");
    GetActivationFactory getActivationFactory =
        systemFunction<GetActivationFactory>(L"combase.dll", "RoGetActivationFactory");
};

const WindowsRuntime& windowsRuntime() {
    static const WindowsRuntime functions;
    return functions;
}

// The runtime string is made from the name without its terminator and deleted whatever the lookup
// returns; a missing function fails with missingFunction's code.
HRESULT activationFactory(const wchar_t* className, const GUID& iid, void** factory) {
    const WindowsRuntime& runtime = windowsRuntime();
    if (!runtime.createString || !runtime.deleteString || !runtime.getActivationFactory) {
        return missingFunction();
    }
    HSTRING name = nullptr;
    HRESULT result =
        runtime.createString(className, static_cast<UINT32>(std::wcslen(className)), &name);
    if (FAILED(result)) return result;
    result = runtime.getActivationFactory(name, iid, factory);
    runtime.deleteString(name);
    return result;
}

// Initialises COM once per thread as a multithreaded apartment. A thread whose
// apartment is already of the other kind keeps it; the runtime works there too.
void ensureComOnThisThread() {
    // The flag is set even when CoInitializeEx fails, e.g. on a thread already in a
    // single-threaded apartment, so the call is made at most once per thread.
    thread_local bool initialised = false;
    if (initialised) return;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    initialised = true;
}

// The out-parameter form of a pointer for QueryInterface and its kin.
template <typename Interface>
void** out(ComPtr<Interface>& pointer) {
    // ReleaseAndGetAddressOf drops a reference the pointer already held, so filling it again does
    // not leak.
    return reinterpret_cast<void**>(pointer.ReleaseAndGetAddressOf());
}

// Null objects and ones without IClosable are left as they are; the object is closed at once, not
// when its last reference goes.
void close(IUnknown* object) {
    ComPtr<abi::IClosable> closable;
    if (object && SUCCEEDED(object->QueryInterface(abi::kIidClosable, out(closable)))) {
        closable->Close();
    }
}

class WindowsCaptureItem final : public CaptureItem {
  public:
    explicit WindowsCaptureItem(ComPtr<abi::ICaptureItem> item) : _item(std::move(item)) {}

    // A failed query or a negative side gives 0x0, which evenSize keeps at 0x0 and startWindow
    // refuses.
    FrameSize size() const override {
        abi::SizeInt32 size{};
        if (FAILED(_item->get_Size(&size)) || size.width < 0 || size.height < 0) return {};
        return {static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    }

    std::optional<std::wstring> displayName() const override {
        const WindowsRuntime& runtime = windowsRuntime();
        HSTRING name = nullptr;
        if (!runtime.stringBuffer || FAILED(_item->get_DisplayName(&name))) return std::nullopt;
        UINT32 length = 0;
        const wchar_t* text = runtime.stringBuffer(name, &length);
        // Copied by length, since the raw buffer belongs to the string deleted below; a null
        // buffer gives an empty name.
        std::wstring copy(text ? text : L"", text ? length : 0);
        runtime.deleteString(name);
        return copy;
    }

    abi::ICaptureItem* get() const { return _item.Get(); }

  private:
    ComPtr<abi::ICaptureItem> _item;
};

// A frame's texture, copied into a staging texture of its own size for reading.
class Direct3DFrameTexture final : public FrameTexture {
  public:
    Direct3DFrameTexture(ID3D11Texture2D& texture, ID3D11Device& device,
                         ID3D11DeviceContext& context)
        : _texture(texture), _device(device), _context(context) {
        // The description is read once here; size and map use it.
        _texture.GetDesc(&_description);
    }

    FrameSize size() const override { return {_description.Width, _description.Height}; }

    // A staging texture is made for each frame at that frame's size, in the pool's BGRA format and
    // readable by the CPU; CopyResource needs the two to match in size and format. Mapping gives a
    // pointer and a row pitch that may exceed width times 4 bytes. The staging texture is held
    // until this object goes, and unmap belongs only after a successful map.
    Outcome map(MappedPixels& pixels) override {
        D3D11_TEXTURE2D_DESC staging{};
        staging.Width = _description.Width;
        staging.Height = _description.Height;
        staging.MipLevels = 1;
        staging.ArraySize = 1;
        staging.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        staging.SampleDesc = {1, 0};
        staging.Usage = D3D11_USAGE_STAGING;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        HRESULT result = _device.CreateTexture2D(&staging, nullptr, &_staging);
        if (FAILED(result)) return Outcome::failure("CreateTexture2D", result);
        _context.CopyResource(_staging.Get(), &_texture);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        result = _context.Map(_staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
        if (FAILED(result)) return Outcome::failure("Map", result);
        pixels = {static_cast<const std::uint8_t*>(mapped.pData), mapped.RowPitch};
        return Outcome::success();
    }

    void unmap() override { _context.Unmap(_staging.Get(), 0); }

  private:
    ID3D11Texture2D& _texture;
    ID3D11Device& _device;
    ID3D11DeviceContext& _context;
    D3D11_TEXTURE2D_DESC _description{};
    ComPtr<ID3D11Texture2D> _staging;
};

// Null when the surface gives no DXGI access or holds no 2D texture; Invoke checks for that.
ComPtr<ID3D11Texture2D> textureFromSurface(IInspectable* surface) {
    ComPtr<abi::IDxgiInterfaceAccess> access;
    ComPtr<ID3D11Texture2D> texture;
    if (SUCCEEDED(surface->QueryInterface(abi::kIidDxgiInterfaceAccess, out(access)))) {
        access->GetInterface(__uuidof(ID3D11Texture2D), out(texture));
    }
    return texture;
}

// Receives the frame pool's frames on the system's worker thread. Deleted by its
// last Release only, never through the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FrameArrivedHandler final : public abi::IFrameArrivedHandler {
  public:
    FrameArrivedHandler(FrameListener& listener, ComPtr<ID3D11Device> device,
                        ComPtr<ID3D11DeviceContext> context)
        : _listener(listener), _device(std::move(device)), _context(std::move(context)) {}
    // Answers for IUnknown, the handler interface and the agile marker, the last telling the
    // runtime it may call Invoke on any thread without marshalling.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == abi::kIidFrameArrivedHandler ||
            iid == abi::kIidAgileObject) {
            *object = static_cast<abi::IFrameArrivedHandler*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is atomic because the runtime may add and drop references from its own threads; it
    // starts at 1, the reference Attach takes in openSession.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --_references;
        if (left == 0) delete this;
        return left;
    }

    // Runs on a pool worker thread when a frame arrives. When frames are no longer accepted it
    // returns before taking one; a frame taken is closed on every path. The texture wrapper lives
    // only for the listener's call, so the listener must be done with it before returning.
    HRESULT STDMETHODCALLTYPE Invoke(abi::IFramePool* pool, IInspectable*) override {
        wgcLog("OnFrameArrived called");
        if (!_listener.acceptsFrames()) return S_OK;
        ComPtr<abi::IFrame> frame;
        if (FAILED(pool->TryGetNextFrame(&frame)) || !frame) {
            wgcLog("TryGetNextFrame returned null");
            return S_OK;
        }
        ComPtr<IInspectable> surface;
        if (FAILED(frame->get_Surface(&surface)) || !surface) {
            wgcLog("Surface is null");
            close(frame.Get());
            return S_OK;
        }
        if (ComPtr<ID3D11Texture2D> texture = textureFromSurface(surface.Get())) {
            Direct3DFrameTexture frameTexture(*texture.Get(), *_device.Get(), *_context.Get());
            _listener.frameArrived(frameTexture);
        } else {
            wgcLog("GetTextureFromSurface failed");
        }
        // Gives the buffer back to the pool.
        close(frame.Get());
        return S_OK;
    }

  private:
    std::atomic<ULONG> _references{1};
    FrameListener& _listener;
    // Held here so device and context outlive releaseDevices while a frame may still be handled.
    ComPtr<ID3D11Device> _device;
    ComPtr<ID3D11DeviceContext> _context;
};
#pragma GCC diagnostic pop

class WindowsCaptureSession final : public CaptureSession {
  public:
    // Unregisters first so no new Invoke starts, then closes the session, which ends capture, then
    // the pool. _handler is set only after registering succeeded, so the token removed is one that
    // was handed out.
    ~WindowsCaptureSession() override {
        if (_pool && _handler) _pool->remove_FrameArrived(_token);
        close(_session.Get());
        close(_pool.Get());
    }

    Outcome start() override {
        const HRESULT result = _session->StartCapture();
        return SUCCEEDED(result) ? Outcome::success() : Outcome::failure("StartCapture", result);
    }

    // Public so openSession can fill them step by step; a half-built session is cleaned up by this
    // destructor.
    ComPtr<abi::IFramePool> _pool;
    ComPtr<FrameArrivedHandler> _handler;
    abi::EventToken _token{};
    ComPtr<abi::ICaptureSession> _session;
};

}  // namespace

void WindowsCaptureSystem::initializeCom() {
    ensureComOnThisThread();
}

HRESULT WindowsCaptureSystem::createDirect3DDevice() {
    using CreateDevice =
        HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL*,
                         UINT, UINT, ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
    // Looked up once. The hardware driver is asked for, with BGRA support so the device accepts
    // the B8G8R8A8 textures capture delivers; feature levels are tried from 11.1 down to 10.0, and
    // the level reached is not kept.
    static const auto createDevice =
        systemFunction<CreateDevice>(L"d3d11.dll", "D3D11CreateDevice");
    if (!createDevice) return missingFunction();
    static constexpr D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                                    D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    return createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                        D3D11_CREATE_DEVICE_BGRA_SUPPORT, kLevels, std::size(kLevels),
                        D3D11_SDK_VERSION, &_device, nullptr, &_context);
}

Outcome WindowsCaptureSystem::createDevices() {
    // Starts from nothing, and both failures release everything, so the devices exist only as a
    // complete set.
    releaseDevices();
    if (const HRESULT result = createDirect3DDevice(); FAILED(result)) {
        releaseDevices();
        return Outcome::failure("Failed to create D3D11 device", result);
    }

    // Windows 10 and later only.
    using CreateWinRtDevice = HRESULT(WINAPI*)(IDXGIDevice*, IInspectable**);
    static const auto createWinRtDevice =
        systemFunction<CreateWinRtDevice>(L"d3d11.dll", "CreateDirect3D11DeviceFromDXGIDevice");
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IInspectable> inspectable;
    // Each link must succeed: the function exists, the device gives its DXGI interface and the
    // wrapper comes back non-null; any break leaves _winrtDevice empty and fails below.
    if (createWinRtDevice && SUCCEEDED(_device.As(&dxgiDevice)) &&
        SUCCEEDED(createWinRtDevice(dxgiDevice.Get(), &inspectable)) && inspectable) {
        inspectable->QueryInterface(abi::kIidDirect3DDevice, out(_winrtDevice));
    }
    if (!_winrtDevice) {
        releaseDevices();
        return Outcome::failure("Failed to create WinRT Direct3D device");
    }
    return Outcome::success();
}

void WindowsCaptureSystem::releaseDevices() {
    _winrtDevice.Reset();
    _context.Reset();
    _device.Reset();
}

void WindowsCaptureSystem::shutdownMediaFoundation() {
    framereel::shutdownMediaFoundation();
}

template <typename Factory>
HRESULT WindowsCaptureSystem::factory(ComPtr<Factory>& cached, const wchar_t* className,
                                      const GUID& iid, Factory** result) {
    // The lock lets concurrent callers share one lookup; a failed lookup leaves the cache empty so
    // the next call tries again. CopyTo adds a reference for the caller.
    const std::lock_guard guard(_factoryMutex);
    if (!cached) {
        const HRESULT made = activationFactory(className, iid, out(cached));
        if (FAILED(made)) return made;
    }
    return cached.CopyTo(result);
}

// Asked on a short-lived thread of its own, which enters and leaves the
// multithreaded apartment: the caller's thread keeps the apartment it has or will
// choose (a UI thread needs the single-threaded one for its dialogs, clipboard and
// drag and drop).
Outcome WindowsCaptureSystem::captureSupported(bool& supported) {
    Outcome outcome = Outcome::success();
    // The lambda writes outcome and supported by reference, which holds because join waits for it
    // before returning.
    std::thread([&] {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            ComPtr<abi::ICaptureSessionStatics> statics;
            HRESULT result = activationFactory(abi::kCaptureSessionClass,
                                               abi::kIidCaptureSessionStatics, out(statics));
            boolean answer = 0;
            if (SUCCEEDED(result)) result = statics->IsSupported(&answer);
            if (FAILED(result)) {
                outcome = Outcome::failure("IsSupported", result);
            } else {
                supported = answer != 0;
            }
        }
        // SUCCEEDED also covers S_FALSE, the answer for a thread already initialised, which
        // likewise needs its CoUninitialize.
        if (SUCCEEDED(com)) CoUninitialize();
    }).join();
    return outcome;
}

HMONITOR WindowsCaptureSystem::monitorNearest(std::int64_t x, std::int64_t y) {
    return nearestMonitor(x, y);
}

bool WindowsCaptureSystem::isWindow(HWND window) {
    return IsWindow(window) != FALSE;
}

Outcome WindowsCaptureSystem::createItem(HWND window, HMONITOR monitor,
                                         std::unique_ptr<CaptureItem>& item) {
    ComPtr<abi::ICaptureItemInterop> interop;
    HRESULT result = factory(_itemInterop, abi::kCaptureItemClass, abi::kIidCaptureItemInterop,
                             interop.GetAddressOf());
    ComPtr<abi::ICaptureItem> made;
    if (SUCCEEDED(result)) {
        // A non-null window picks the window form; otherwise the monitor is used.
        result = window ? interop->CreateForWindow(window, abi::kIidCaptureItem, out(made))
                        : interop->CreateForMonitor(monitor, abi::kIidCaptureItem, out(made));
    }
    if (FAILED(result)) return Outcome::failure("capture item", result);
    item = std::make_unique<WindowsCaptureItem>(std::move(made));
    return Outcome::success();
}

Outcome WindowsCaptureSystem::createItemForMonitor(HMONITOR monitor,
                                                   std::unique_ptr<CaptureItem>& item) {
    return createItem(nullptr, monitor, item);
}

Outcome WindowsCaptureSystem::createItemForWindow(HWND window, std::unique_ptr<CaptureItem>& item) {
    return createItem(window, nullptr, item);
}

Outcome WindowsCaptureSystem::createSink(const std::wstring& path, FrameSize size,
                                         std::uint32_t frameRate,
                                         std::unique_ptr<VideoSink>& sink) {
    return MediaFoundationSink::create(path, size, frameRate, sink);
}

Outcome WindowsCaptureSystem::openSession(CaptureItem& item, FrameSize size,
                                          FrameListener& listener,
                                          std::unique_ptr<CaptureSession>& session) {
    // Items come from this system only.
    abi::ICaptureItem* captureItem = static_cast<WindowsCaptureItem&>(item).get();
    // Built up in place; returning early destroys it, and its destructor undoes the steps that had
    // succeeded.
    auto opened = std::make_unique<WindowsCaptureSession>();

    ComPtr<abi::IFramePoolStatics2> statics;
    HRESULT result = factory(_framePoolStatics, abi::kFramePoolClass, abi::kIidFramePoolStatics2,
                             statics.GetAddressOf());
    if (SUCCEEDED(result)) {
        const abi::SizeInt32 poolSize{static_cast<std::int32_t>(size.width),
                                      static_cast<std::int32_t>(size.height)};
        // Free-threaded, so frames arrive on a system worker thread rather than through a
        // dispatcher queue. The pool holds 2 buffers in the BGRA format the staging copy uses, at
        // the item's size.
        result = statics->CreateFreeThreaded(_winrtDevice.Get(), abi::kPixelFormatBgra8, 2,
                                             poolSize, &opened->_pool);
    }
    if (FAILED(result)) return Outcome::failure("CreateFreeThreaded", result);

    ComPtr<FrameArrivedHandler> handler;
    // Attach takes the handler's starting reference without adding one; this local drops its
    // reference at return, and _handler keeps the one the session needs.
    handler.Attach(new FrameArrivedHandler(listener, _device, _context));
    result = opened->_pool->add_FrameArrived(handler.Get(), &opened->_token);
    if (FAILED(result)) return Outcome::failure("add_FrameArrived", result);
    opened->_handler = handler;
    wgcLog("Frame pool created, callback registered");

    result = opened->_pool->CreateCaptureSession(captureItem, &opened->_session);
    if (FAILED(result)) return Outcome::failure("CreateCaptureSession", result);
    wgcLog("Capture session created");

    ComPtr<abi::ICaptureSession2> cursorSetting;
    result = opened->_session->QueryInterface(abi::kIidCaptureSession2, out(cursorSetting));
    if (SUCCEEDED(result)) {
        // The cursor is asked for explicitly; a failure to set it fails the whole session.
        result = cursorSetting->put_IsCursorCaptureEnabled(true);
        if (FAILED(result)) return Outcome::failure("IsCursorCaptureEnabled", result);
    } else {
        // Windows before 2004 has no such setting and always captures the cursor.
        wgcLog("Cursor capture is not configurable here; the cursor is captured");
    }
    ComPtr<abi::ICaptureSession3> borderSetting;
    // Optional: where the interface exists the border is turned off, and a failed put is ignored.
    if (SUCCEEDED(opened->_session->QueryInterface(abi::kIidCaptureSession3, out(borderSetting)))) {
        borderSetting->put_IsBorderRequired(false);
    }

    // Ownership passes to the caller only when every step succeeded.
    session = std::move(opened);
    return Outcome::success();
}

}  // namespace framereel
