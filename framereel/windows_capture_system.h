#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <mutex>

#include "capture_system.h"
#include "winrt_capture_abi.h"

namespace framereel {

// The real system: Direct3D 11, the screen capture runtime classes through their
// binary interfaces, and the Media Foundation sink writer. Every function that
// Wine or an older Windows lacks is looked up at run time, so the library loads
// everywhere and fails with a clear text where the system cannot record.
class WindowsCaptureSystem : public CaptureSystem {
  public:
    void initializeCom() override;
    Outcome createDevices() override;
    void releaseDevices() override;
    void shutdownMediaFoundation() override;
    Outcome captureSupported(bool& supported) override;

    HMONITOR monitorNearest(std::int64_t x, std::int64_t y) override;
    bool isWindow(HWND window) override;
    Outcome createItemForMonitor(HMONITOR monitor, std::unique_ptr<CaptureItem>& item) override;
    Outcome createItemForWindow(HWND window, std::unique_ptr<CaptureItem>& item) override;

    Outcome createSink(const std::wstring& path, FrameSize size, std::uint32_t frameRate,
                       std::unique_ptr<VideoSink>& sink) override;
    Outcome openSession(CaptureItem& item, FrameSize size, FrameListener& listener,
                        std::unique_ptr<CaptureSession>& session) override;

  private:
    HRESULT createDirect3DDevice();
    // Activation factories, obtained once and kept.
    template <typename Factory>
    HRESULT factory(Microsoft::WRL::ComPtr<Factory>& cached, const wchar_t* className,
                    const GUID& iid, Factory** result);
    Outcome createItem(HWND window, HMONITOR monitor, std::unique_ptr<CaptureItem>& item);

    Microsoft::WRL::ComPtr<ID3D11Device> _device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> _context;
    Microsoft::WRL::ComPtr<IInspectable> _winrtDevice;

    std::mutex _factoryMutex;
    Microsoft::WRL::ComPtr<abi::ICaptureItemInterop> _itemInterop;
    Microsoft::WRL::ComPtr<abi::IFramePoolStatics2> _framePoolStatics;
};

}  // namespace framereel
