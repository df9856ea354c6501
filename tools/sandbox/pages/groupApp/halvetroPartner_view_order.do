<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>合伙人</title>
<style>
body{margin:0;font-family:sans-serif;background:#EDEDED;color:#333}
.hero{background:linear-gradient(#F64141,#E03535);color:#fff;text-align:center;padding:26px 12px 22px}
.hero h1{font-size:22px;margin:0 0 6px}.hero p{font-size:13px;margin:0;opacity:.9}
.card{background:#fff;margin:10px;border-radius:6px;padding:10px 12px}
.card h2{font-size:14px;margin:0 0 8px;color:#F64141}
a,button{display:block;width:100%;box-sizing:border-box;margin:6px 0;height:34px;line-height:34px;border:1px solid #F64141;
  border-radius:4px;background:#fff;color:#F64141;font-size:13px;text-align:center;text-decoration:none;padding:0}
button.main{background:#F64141;color:#fff}
iframe{width:100%;height:40px;border:0}
#status{font-size:12px;color:#999}
</style>
</head><body>
<div class="hero"><h1 id="heading">Halvetro 合伙人</h1><p>邀请好友办理业务，赚取佣金</p></div>
<div class="card"><h2>合伙人页面</h2>
<a id="detail" href="halvetroPartner_view_order.do?page=detail">我的佣金明细</a>
<a id="outside" href="/groupApp/index.do">理财首页（新页面打开）</a>
<a id="login" href="http://kvnlogin?0802">登录后查看（登录）</a>
</div>
<div class="card"><h2>分享与支付</h2>
<button id="callUniShare">分享按钮</button>
<button class="main" id="makemoney">立即分享赚钱</button>
<button id="wxpay">微信支付</button>
<p id="status">支付结果 <span id="payResult">无</span> · 分享结果 <span id="shareCount">0</span> 次</p>
</div>
<iframe id="frame" src="/groupApp/halvetroPartnerFrame.do"></iframe>
<script>
(function () {
  'use strict';
  var detail = new URLSearchParams(location.search).get('page');
  if (detail) {
    document.getElementById('heading').textContent = '佣金明细';
    document.title = '佣金明细';
  }
  function bridge(name, data, answer) {
    if (!window.KvnBridge) return;
    if (answer) KvnBridge.callHandler(name, data, answer);
    else if (data === undefined) KvnBridge.callHandler(name);
    else KvnBridge.callHandler(name, data);
  }
  function on(id, action) { document.getElementById(id).addEventListener('click', action); }
  var share = {url: location.origin + location.pathname, wxurl: location.origin + location.pathname + '#wx',
               img: location.origin + '/img/share_120x120.png', desc: '邀请好友办理业务，赚取佣金',
               url_title: 'Halvetro 合伙人'};
  bridge('setShareContent', JSON.stringify(share));
  on('callUniShare', function () {
    bridge('callUniShare', JSON.stringify({shareTitle: share.url_title, shareContent: share.desc,
      shareUrl: share.url, shareImageUrl: share.img,
      shareMent: ['friendsShare', 'momentsShare', 'QQShare', 'QQZoneShare', 'sinaShare']}), function () {});
  });
  on('makemoney', function () { bridge('makemoney'); });
  on('wxpay', function () {
    fetch('/sandbox/wxpay-request').then(function (r) { return r.text(); }).then(function (t) { bridge('wxpay', t); });
  });
  window.returnWX = function (code) { document.getElementById('payResult').textContent = code; return code; };
  if (window.KvnBridge) {
    KvnBridge.registerHandler('shareResult', function (data, respond) {
      var count = document.getElementById('shareCount');
      count.textContent = String(Number(count.textContent) + 1);
      respond('');
    });
  }
})();
</script>
</body></html>
